#!/usr/bin/env bash
# Configures and builds into build/, or with --sanitize into build-sanitize/
# (AddressSanitizer and UBSan), or with --tsan into build-tsan/
# (ThreadSanitizer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$root/build"
extra=()
case "${1:-}" in
  --sanitize)
    build_dir="$root/build-sanitize"
    extra+=(-DQB_SANITIZE=ON)
    shift
    ;;
  --tsan)
    build_dir="$root/build-tsan"
    extra+=(-DQB_TSAN=ON)
    shift
    ;;
esac
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >&2
cmake --build "$build_dir" "$@" >&2
echo "$build_dir"

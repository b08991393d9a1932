#!/usr/bin/env bash
# Configures and builds into build/ the program and the test suite for a test
# run (RelWithDebInfo at -O1, without debug information or benchmarks), or with
# --program into build-program/ with both (the program that tools/run.sh
# starts, and the benchmarks, timed on the build that ships), or with
# --sanitize into build-sanitize/ (AddressSanitizer and UBSan), or with --tsan
# into build-tsan/ (ThreadSanitizer). Further arguments go to the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$root/build"
extra=(-DQB_DEBUG_INFO=OFF -DQB_LIGHT_OPTIMISATION=ON -DQB_BUILD_BENCH=OFF)
case "${1:-}" in
  --program)
    build_dir="$root/build-program"
    extra=(-DQB_DEBUG_INFO=ON -DQB_LIGHT_OPTIMISATION=OFF -DQB_BUILD_BENCH=ON)
    shift
    ;;
  --sanitize)
    build_dir="$root/build-sanitize"
    extra=(-DQB_DEBUG_INFO=ON -DQB_LIGHT_OPTIMISATION=OFF -DQB_SANITIZE=ON -DQB_BUILD_BENCH=OFF)
    shift
    ;;
  --tsan)
    build_dir="$root/build-tsan"
    extra=(-DQB_DEBUG_INFO=ON -DQB_LIGHT_OPTIMISATION=OFF -DQB_TSAN=ON -DQB_BUILD_BENCH=OFF)
    shift
    ;;
esac
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >&2
cmake --build "$build_dir" "$@" >&2
echo "$build_dir"

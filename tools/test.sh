#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
#   tools/test.sh              the normal build
#   tools/test.sh --sanitize   the same under AddressSanitizer and UBSan
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
build_dir=$("$root/tools/build.sh" "$@" | tail -n 1)
export TZ=UTC
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
#   tools/test.sh              the normal build
#   tools/test.sh --sanitize   the same under AddressSanitizer and UBSan
#   tools/test.sh --tsan       the same under ThreadSanitizer
# A private CUPS scheduler (tools/cups-sandbox.sh) runs for the duration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
build_dir=$("$root/tools/build.sh" "$@" | tail -n 1)
export TZ=UTC
# The tests labelled "cups" print through a private CUPS scheduler, never the
# system's; QB_SKIP_CUPS=1 skips them instead.
if [[ "${QB_SKIP_CUPS:-}" != 1 ]]; then
  cups_dir=$(mktemp -d "${TMPDIR:-/tmp}/qb-cups.XXXXXX")
  trap '"$root/tools/cups-sandbox.sh" stop "$cups_dir"' EXIT
  "$root/tools/cups-sandbox.sh" start "$cups_dir" >/dev/null
  eval "$("$root/tools/cups-sandbox.sh" env "$cups_dir")"
fi
# A race report fails its test (ThreadSanitizer's exit status), unless it
# lies inside another library (tools/tsan-suppressions.txt); the second stack
# of a lock-order report says where the other order was taken. A leak fails
# its test too, unless it lies inside another library (the file below).
export TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1 suppressions=$root/tools/tsan-suppressions.txt}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan-suppressions.txt}"
# Three tests a core: most tests wait on servers, schedulers and clocks for
# much of their time; a window test, which draws on its core throughout,
# counts for three (CTest's PROCESSORS, see qb_gui_test).
ctest --test-dir "$build_dir" --output-on-failure -j "$((3 * $(nproc)))"

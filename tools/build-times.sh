#!/usr/bin/env bash
# Prints the slowest translation units of the last build, from ninja's log.
#   tools/build-times.sh [build-dir] [count]     (build/ and 10 by default)
# The times are what each compile took on the wall while the others ran
# beside it; for figures that mean something, build from a cold cache:
#   rm -rf build && CCACHE_DISABLE=1 tools/build.sh && tools/build-times.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}
count=${2:-10}
log="$build_dir/.ninja_log"
if [[ ! -f "$log" ]]; then
  echo "no $log: build first" >&2
  exit 1
fi
# Lines after the header: start, end (ms), mtime, output, hash; a later line
# for the same output replaces an earlier one.
awk -F '\t' 'NR > 1 && $4 ~ /\.(o|gch)$/ { ms[$4] = $2 - $1 }
  END {
    for (unit in ms) total += ms[unit]
    printf "%9.1f s  in all, %d units\n", total / 1000, length(ms)
    fflush()
    for (unit in ms) printf "%9.1f s  %s\n", ms[unit] / 1000, unit | "sort -rn"
  }' "$log" | head -n "$((count + 1))"

#!/usr/bin/env bash
# Builds the test run's tree from nothing, without the compiler cache, and
# prints the CPU seconds (user + system) the build took in all, by kind of
# step, and the slowest compiles and links. Unlike the wall times of ninja's
# log (tools/build-times.sh), CPU seconds hardly change with what else the
# machine runs, so two trees can be compared on a busy machine.
#   tools/build-cpu.sh [build-dir] [count] [build arguments...]
# (build-cpu/ and 10 by default; e.g. `--target auth_test` builds one target)
# Further builds in the same folder add to its record: remove the folder to
# start again.
set -euo pipefail
if [[ "${1:-}" == --step ]]; then
  # One compile or link, as the compiler launcher: recorded by its output.
  shift
  output=?
  previous=
  for arg in "$@"; do
    [[ "$previous" == -o ]] && output=$arg
    previous=$arg
  done
  exec /usr/bin/time -f "%U %S $output" -a -o "$QB_STEP_TIMES" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build-cpu}
count=${2:-10}
shift $(($# < 2 ? $# : 2))
self="$root/tools/build-cpu.sh"
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
export QB_STEP_TIMES="$build_dir/step-times.txt"
# The launcher stands in for ccache, so nothing comes from the cache.
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_DEBUG_INFO=OFF -DQB_LIGHT_OPTIMISATION=ON -DQB_BUILD_BENCH=OFF \
  "-DCCACHE_PROGRAM=$self;--step" "-DCMAKE_CXX_LINKER_LAUNCHER=$self;--step" >/dev/null
cmake --build "$build_dir" "$@" >/dev/null
# A later line for the same output replaces an earlier one.
awk '{ cpu[$3] = $1 + $2 }
  END {
    for (step in cpu) {
      kind = "library and program units (optimised)"
      if (step !~ /\.(o|gch)$/) kind = "links"
      else if (step ~ /_test\.dir\/|\/qb_test_pch\.dir\//) kind = "test units and their header"
      else if (step ~ /^bench\//) kind = "benchmark units"
      else if (step ~ /^tests\//) kind = "units under tests/"
      total += cpu[step]; by[kind] += cpu[step]; n[kind]++
    }
    printf "%9.1f CPU s  in all, %d steps\n", total, length(cpu)
    for (kind in by) printf "%9.1f CPU s  %s (%d)\n", by[kind], kind, n[kind]
    fflush()
    for (step in cpu) printf "%9.1f CPU s  %s\n", cpu[step], step | "sort -rn | head -n '"$count"'"
  }' "$QB_STEP_TIMES"

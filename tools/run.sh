#!/usr/bin/env bash
# Installs what is missing, builds and runs the till; arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh" --runtime
build_dir=$("$root/tools/build.sh" --program --target quarn-brenk | tail -n 1)
exec "$build_dir/cmd/quarn-brenk/quarn-brenk" "$@"

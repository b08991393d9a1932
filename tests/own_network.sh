#!/usr/bin/env bash
# Runs a test in a network namespace of its own, so that tests which start
# the window can run side by side: every window serves the local API on its
# one fixed port. The run's private CUPS scheduler listens on the loopback of
# the namespace outside, so a test given one (CUPS_SERVER set) gets a
# scheduler of its own inside.
#   tests/own_network.sh COMMAND [ARGUMENT...]
set -euo pipefail
if [[ "${QB_OWN_NETWORK:-}" != 1 ]]; then
  exec unshare --net env QB_OWN_NETWORK=1 bash "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
ip link set lo up
if [[ -n "${CUPS_SERVER:-}" ]]; then
  cups_dir=$(mktemp -d "${TMPDIR:-/tmp}/qb-cups.XXXXXX")
  trap '"$root/tools/cups-sandbox.sh" stop "$cups_dir"' EXIT
  "$root/tools/cups-sandbox.sh" start "$cups_dir" >/dev/null
  eval "$("$root/tools/cups-sandbox.sh" env "$cups_dir")"
fi
"$@"

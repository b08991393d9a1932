#!/usr/bin/env bash
# Installs the Debian packages listed in tools/packages.txt that are missing,
# and with --runtime also those of tools/runtime-packages.txt, which only the
# running program needs (the test suite stands in for them).
# Idempotent: with everything present it changes nothing and needs no network.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages.txt")
if [[ "${1:-}" == --runtime ]]; then
  lists+=("$here/runtime-packages.txt")
fi

missing=()
while read -r package; do
  [[ -z "$package" || "$package" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done < <(cat "${lists[@]}")

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
# Without a sync of every file it unpacks, which takes dpkg over half of a
# new machine's install; a machine that goes down mid-install installs again.
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends -o Dpkg::Options::=--force-unsafe-io "${missing[@]}"

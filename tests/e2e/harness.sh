# Shared by the end-to-end scripts: a private HOME for the program, checks
# that are counted, and waits. Source it after setting `bin`; a script may set
# `wait_tries` (tenths of a second, 300 by default) first.
home=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$home"' EXIT
export HOME=$home TZ=UTC
unset QUARN_BRENK_PROFILE QUARN_BRENK_CONFIG_FILE
data="$home/Library/Application Support/QuarnBrenk"
failures=0
passes=0

check() {  # check <name> <command...>: the command must succeed
  local name=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    echo "FAIL: $name" >&2
    failures=$((failures + 1))
  fi
}

wait_until() {  # wait_until <command...>: the command must succeed within the wait
  for _ in $(seq "${wait_tries:-300}"); do
    "$@" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "timed out waiting for: $*" >&2
  return 1
}

logged() { grep -qF -- "$2" "$1"; }  # logged <file> <text>

# The configuration of the runs: the updater asks a loopback address that
# refuses at once, so tests reach no outside host.
write_config() {
  mkdir -p "$data"
  printf '[app]\ndevice_id = ""\n\n[updater]\nmanifest_url = "https://127.0.0.1:9/latest.json"\n' >"$data/quarn-brenk.toml"
}

finish() {
  echo "$passes passed, $failures failed"
  test "$failures" -eq 0
}

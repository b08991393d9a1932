# Shared by the end-to-end scripts: a private HOME for the program, checks
# that are counted, and waits. Source it after setting `bin`; a script may set
# `wait_tries` (tenths of a second, 300 by default) first. QB_TIME_SCALE
# (set by CTest, larger under the sanitizers) stretches every wait.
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
  # Counted on the wall clock: on a loaded machine each try (a query that
  # waits for a lock, a scheduler that is slow to answer) takes far longer
  # than its tenth of a second, and counted tries would stretch the wait
  # past the test's own limit.
  local deadline=$((SECONDS + (${wait_tries:-300} * ${QB_TIME_SCALE:-1} + 9) / 10))
  until "$@" 2>/dev/null; do
    if ((SECONDS >= deadline)); then
      echo "timed out waiting for: $*" >&2
      return 1
    fi
    sleep 0.1
  done
}

logged() { grep -qF -- "$2" "$1"; }  # logged <file> <text>
# query <sql>: the program's database (`db`, which the script sets), waiting
# out the program's writer; query_is <sql> <answer>.
query() { sqlite3 -cmd ".timeout 5000" "$db" "$1"; }
query_is() { test "$(query "$1")" = "$2"; }
pause_ms() { sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"; }  # pause_ms <milliseconds>

# QB_SKIP_GUI=1 skips what starts the window, as it skips the window tests
# (CTest label "gui"). window_allowed [<what>] fails under it and says what
# it skips; skip_without_window exits 77 (skipped) under it, for a script
# that starts the window.
window_allowed() {
  [[ ${QB_SKIP_GUI:-} != 1 ]] && return
  echo "skipped${1:+: $1}: QB_SKIP_GUI=1"
  return 1
}
skip_without_window() { window_allowed || exit 77; }

# The test's own CUPS scheduler in $home/cups, which CUPS_SERVER then names,
# stopped at the exit; `sandbox_tool` is tools/cups-sandbox.sh. Exits 77
# (skipped) when no scheduler is installed, 1 when it does not start.
use_cups() {
  if ! command -v cupsd >/dev/null && [[ ! -x /usr/sbin/cupsd ]]; then
    echo "skipped: no CUPS scheduler installed"
    exit 77
  fi
  export PATH="$PATH:/usr/sbin:/sbin"
  cups="$home/cups"
  "$sandbox_tool" start "$cups" >/dev/null || { echo "FAIL: no scheduler"; exit 1; }
  trap '"$sandbox_tool" stop "$cups"; kill $(jobs -p) 2>/dev/null; rm -rf "$home"' EXIT
  eval "$("$sandbox_tool" env "$cups")"
}

# The configuration of the runs: the updater asks a loopback address that
# refuses at once, so tests reach no outside host.
write_config() {
  mkdir -p "$data"
  printf '[app]\ndevice_id = ""\n\n[updater]\nmanifest_url = "https://127.0.0.1:9/latest.json"\n' >"$data/quarn-brenk.toml"
}

# Pairs the till of the database a run created: device "dev-e2e" of store
# "42", access token "e2e-access", stored unprotected as an older version did.
pair_till() {
  sqlite3 "$data/brenk.db" "INSERT INTO brenk_auth (device_id, store_id, access_token, refresh_token, expires_at,
    paired_at, updated_at) VALUES ('dev-e2e', '42', 'e2e-access', 'e2e-refresh', '2099-01-01T00:00:00Z',
    '2026-01-01T00:00:00Z', datetime('now'))"
}

finish() {
  echo "$passes passed, $failures failed"
  test "$failures" -eq 0
}

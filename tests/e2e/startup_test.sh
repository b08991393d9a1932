#!/usr/bin/env bash
# Drives the built program through its start-up and hand-over paths in a
# private HOME: informational flags, a headless run stopped over the socket
# and with -stop-running, the hand-over of a second launch.
set -uo pipefail
bin=${1:?usage: startup_test.sh <quarn-brenk>}
wait_tries=200
source "$(dirname "$0")/harness.sh"

wait_for() { wait_until logged "$1" "$2"; }  # wait_for <file> <text>

# Informational flags.
check "-version" test "$("$bin" -version)" = "quarn-brenk v1.4.6 (commit: 34c1c96, built: 2026-11-18T02:24:13Z)"
check "-version wins over -paths" test "$("$bin" -paths -version)" = "$("$bin" -version)"
check "-paths" test "$("$bin" -paths)" = "profile=
config_file=$data/quarn-brenk.toml
data_dir=$data"
check "-paths with a profile" test "$(QUARN_BRENK_PROFILE=' Dev Till#2 ' "$bin" -paths | head -n 1)" = "profile=dev-till-2"
"$bin" -colour 2>"$home/bad.txt"
check "unknown flag exits 2" test $? -eq 2
check "unknown flag message" grep -q "flag provided but not defined: -colour" "$home/bad.txt"
"$bin" -h 2>"$home/help.txt"
check "-h exits 0" test $? -eq 0
check "-h prints usage" grep -q "^Usage of" "$home/help.txt"
check "-stop-running with nothing running" test "$("$bin" -stop-running)" = \
  "No Quarn Brenk runtime is running for the production profile."

write_config

# A headless run: start-up phases, module order, socket, database.
"$bin" -headless 2>"$home/run1.log" &
first=$!
check "headless reaches running state" wait_for "$home/run1.log" '"msg":"all modules started","count":7'
order=$(grep -o '"msg":"starting module","id":"[a-z_]*"' "$home/run1.log" | sed 's/.*"id":"//; s/"$//' | tr '\n' ' ')
check "module start order" test "$order" = "analytics connect telemetry updater auth incoming_orders checkout "
check "lock names the holder" test "$(cat "$data/quarn-brenk.lock")" = "$first"
check "database migrated" test "$(sqlite3 "$data/brenk.db" "SELECT name FROM _migrations ORDER BY name LIMIT 1")" = "001_base.sql"
check "config written with a device id" grep -Eq '^device_id = "[0-9A-Z]{26}"$' "$data/quarn-brenk.toml"

# A second launch hands over with "activate" and exits 0.
"$bin" -headless 2>"$home/second.log"
check "second launch exits 0" test $? -eq 0
check "second launch signals activation" grep -q "another instance is already running, signalling activation" "$home/second.log"
check "first instance logs the activation" wait_for "$home/run1.log" "activation signal received (headless mode, no window to raise)"

# -stop-running stops it; the run ends with 0 and stops modules in reverse.
stop_output=$("$bin" -stop-running)
check "-stop-running output" test "$stop_output" = "Stopped Quarn Brenk runtime for the production profile (PID $first)."
wait "$first"
check "headless exit code 0" test $? -eq 0
stops=$(grep -o '"msg":"stopping module","id":"[a-z_]*"' "$home/run1.log" | sed 's/.*"id":"//; s/"$//' | tr '\n' ' ')
check "module stop order" test "$stops" = "checkout incoming_orders auth updater telemetry connect analytics "
check "shutdown complete" grep -q "quarn-brenk shutdown complete" "$home/run1.log"
check "lock released" test ! -e "$data/quarn-brenk.lock"

# SIGTERM ends a headless run with 0 as well.
"$bin" -headless 2>"$home/run2.log" &
second=$!
check "second run reaches running state" wait_for "$home/run2.log" '"msg":"all modules started"'
kill -TERM "$second"
wait "$second"
check "SIGTERM exit code 0" test $? -eq 0

# With the window path, SIGTERM stops the modules but not the process; "stop"
# (from -stop-running) closes it with 0.
"$bin" 2>"$home/window.log" &
windowed=$!
check "window path reaches running state" wait_for "$home/window.log" '"msg":"all modules started"'
kill -TERM "$windowed"
check "SIGTERM stops the modules" wait_for "$home/window.log" '"msg":"stopping module","id":"analytics"'
sleep 0.3
check "the windowed process lives on after SIGTERM" kill -0 "$windowed"
check "-stop-running closes the window" test "$("$bin" -stop-running)" = \
  "Stopped Quarn Brenk runtime for the production profile (PID $windowed)."
wait "$windowed"
check "window path exit code 0" test $? -eq 0
check "close routine ran" grep -q "phase: OnClose — beginning shutdown" "$home/window.log"

# A manifest URL that breaks the update URL rule disables the updater alone.
bad_home=$(mktemp -d)
mkdir -p "$bad_home/Library/Application Support/QuarnBrenk"
printf '[updater]\nmanifest_url = "http://updates.invalid/latest.json"\n' \
  >"$bad_home/Library/Application Support/QuarnBrenk/quarn-brenk.toml"
HOME=$bad_home "$bin" -headless 2>"$home/bad-manifest.log" &
bad_run=$!
check "a bad manifest URL leaves the rest running" wait_for "$home/bad-manifest.log" '"msg":"all modules started"'
check "a bad manifest URL disables the updater" \
  grep -q '"msg":"module disabled","id":"updater","reason":"init: manifest_url: ' "$home/bad-manifest.log"
HOME=$bad_home "$bin" -stop-running >/dev/null
wait "$bad_run"
check "the run with a bad manifest URL exits 0" test $? -eq 0
rm -rf "$bad_home"

finish

#!/usr/bin/env bash
# Drives the built program through its start-up and hand-over paths in a
# private HOME: informational flags, a headless run stopped over the socket
# and with -stop-running, the hand-over of a second launch, the window path
# closed by signals, "stop" and the tray's Quit (skipped with QB_SKIP_GUI=1).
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
# The audio, notification and window stacks load when first used, not with the program.
check "no audio, notification or window library at load" bash -c "! ldd '$bin' | grep -Eq 'libSDL2|libnotify|libX11|libpulse|libglib'"
check "-stop-running with nothing running" test "$("$bin" -stop-running)" = \
  "No Quarn Brenk runtime is running for the production profile."
# A lock file left garbled, with nothing running: there is nothing to stop.
mkdir -p "$data"
printf 'garbled\n' >"$data/quarn-brenk.lock"
garbled_output=$("$bin" -stop-running 2>"$home/garbled.txt")
check "-stop-running over a garbled lock exits 0" test $? -eq 0
check "-stop-running over a garbled lock says nothing runs" test "$garbled_output" = \
  "No Quarn Brenk runtime is running for the production profile."

write_config

# A headless run: start-up phases, module order, socket, database.
"$bin" -headless 2>"$home/run1.log" &
first=$!
check "headless reaches running state" wait_for "$home/run1.log" '"msg":"all modules started","count":7'
order=$(grep -o '"msg":"starting module","id":"[a-z_]*"' "$home/run1.log" | sed 's/.*"id":"//; s/"$//' | tr '\n' ' ')
check "module start order" test "$order" = "analytics connect telemetry updater auth incoming_orders checkout "
check "lock names the holder" test "$(cat "$data/quarn-brenk.lock")" = "$first"
check "a headless run maps no window library" bash -c "! grep -Eq 'libSDL2|libGL|quarn-brenk-window' /proc/$first/maps"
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

# A running instance whose lock file was garbled stops through its socket,
# and the report names no PID the file does not give.
"$bin" -headless 2>"$home/run-garbled.log" &
garbled_run=$!
check "headless run before its lock is garbled reaches running state" \
  wait_for "$home/run-garbled.log" '"msg":"all modules started"'
printf 'garbled\n' >"$data/quarn-brenk.lock"
garbled_stop=$("$bin" -stop-running)
check "-stop-running of a garbled lock's holder exits 0" test $? -eq 0
check "-stop-running of a garbled lock's holder output" test "$garbled_stop" = \
  "Stopped Quarn Brenk runtime for the production profile through its command socket (its lock file names no process)."
wait "$garbled_run"
check "the garbled lock's holder exits with 0" test $? -eq 0

# SIGTERM and SIGINT end a headless run with 0 as well.
for signal in TERM INT; do
  "$bin" -headless 2>"$home/run-$signal.log" &
  headless=$!
  check "headless run before SIG$signal reaches running state" wait_for "$home/run-$signal.log" '"msg":"all modules started"'
  kill -"$signal" "$headless"
  wait "$headless"
  check "headless SIG$signal exit code 0" test $? -eq 0
  check "headless SIG$signal releases the lock" test ! -e "$data/quarn-brenk.lock"
done

# The window path, skipped with QB_SKIP_GUI=1 as the window tests are.
if window_allowed "the window path"; then
  # With the window path, SIGTERM and SIGINT close the window: the modules stop
  # and the process ends with 0.
  for signal in TERM INT; do
    SDL_VIDEODRIVER=offscreen "$bin" 2>"$home/window-$signal.log" &
    windowed=$!
    check "window path before SIG$signal reaches running state" wait_for "$home/window-$signal.log" \
      '"msg":"all modules started"'
    kill -"$signal" "$windowed"
    wait "$windowed"
    check "window path SIG$signal exit code 0" test $? -eq 0
    check "window path SIG$signal ran the close routine" grep -q "phase: OnClose — beginning shutdown" \
      "$home/window-$signal.log"
    check "window path SIG$signal stopped the modules" grep -q '"msg":"stopping module","id":"analytics"' \
      "$home/window-$signal.log"
    check "window path SIG$signal releases the lock" test ! -e "$data/quarn-brenk.lock"
  done

  # "stop" (from -stop-running) closes the window path with 0.
  SDL_VIDEODRIVER=offscreen "$bin" 2>"$home/window.log" &
  windowed=$!
  check "window path reaches running state" wait_for "$home/window.log" '"msg":"all modules started"'
  check "the window runs on the main thread" grep -q "phase: starting window event loop (main thread)" "$home/window.log"
  check "the window path maps the window library" grep -q 'quarn-brenk-window.so' /proc/$windowed/maps
  # A second launch brings the window to the front and exits 0.
  SDL_VIDEODRIVER=offscreen "$bin" 2>"$home/window-second.log"
  check "second launch beside the window exits 0" test $? -eq 0
  check "the window is brought to the front" wait_for "$home/window.log" "activation signal received, raising window"
  check "-stop-running closes the window" test "$("$bin" -stop-running)" = \
    "Stopped Quarn Brenk runtime for the production profile (PID $windowed)."
  wait "$windowed"
  check "window path exit code 0" test $? -eq 0
  check "close routine ran" grep -q "phase: OnClose — beginning shutdown" "$home/window.log"
  check "the cloud receipt handler stopped once" test "$(grep -c '"msg":"cloud receipt handler stopped"' "$home/window.log")" -eq 1

  # Without a session bus the window path goes on without a tray; with one,
  # the tray item's Quit closes the window with 0.
  check "no session bus, no tray" grep -q '"msg":"no tray on this desktop, continuing without tray"' "$home/window.log"
  bus_address=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$home/dbus.pid" | head -n 1)
  DBUS_SESSION_BUS_ADDRESS=$bus_address SDL_VIDEODRIVER=offscreen "$bin" 2>"$home/window-tray.log" &
  windowed=$!
  check "window path with a session bus reaches running state" wait_for "$home/window-tray.log" '"msg":"all modules started"'
  menu() {  # menu <method> <args...>: a call on the tray item's menu
    DBUS_SESSION_BUS_ADDRESS=$bus_address dbus-send --session --print-reply \
      --dest="org.kde.StatusNotifierItem-$windowed-1" /MenuBar "com.canonical.dbusmenu.$1" "${@:2}"
  }
  quit_item=$(menu GetLayout int32:0 int32:-1 array:string: | awk '/int32/ {id = $2} /string "Quit"/ {print id; exit}')
  check "the tray menu has Quit" test -n "$quit_item"
  menu Event "int32:${quit_item:-0}" string:clicked variant:string: uint32:0 >/dev/null
  wait "$windowed"
  check "the tray's Quit exits 0" test $? -eq 0
  check "the tray's Quit ran the close routine" grep -q "phase: OnClose — beginning shutdown" "$home/window-tray.log"
  check "the tray's Quit releases the lock" test ! -e "$data/quarn-brenk.lock"
  kill "$(cat "$home/dbus.pid")"
fi

# Without a display or an offscreen driver no window can be made: the error
# says why, and the program ends with 1 without starting its modules.
DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=none "$bin" 2>"$home/no-window.log"
check "no window exits 1" test $? -eq 1
check "no window is logged with the reason" grep -q '"level":"ERROR","msg":"window could not be made".*start SDL video' \
  "$home/no-window.log"
check "no window starts no module" bash -c "! grep -q '\"msg\":\"starting module\"' '$home/no-window.log'"
check "no window releases the lock" test ! -e "$data/quarn-brenk.lock"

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

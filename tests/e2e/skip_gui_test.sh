#!/usr/bin/env bash
# With QB_SKIP_GUI=1 the end-to-end scripts that start the window skip it as
# the window tests (CTest label "gui") are skipped: each prints a "skipped:
# ... QB_SKIP_GUI=1" line and none starts the window. The start-up script
# runs its other checks and passes; every other script exits 77, which CTest
# counts as skipped. Each runs against a stand-in of the program that refuses
# to open the window; the scripts other than the start-up one get it for
# every program they take, since they must stop before starting any.
#   skip_gui_test.sh <quarn-brenk> <startup_test.sh> <window script>...
set -uo pipefail
usage="usage: skip_gui_test.sh <quarn-brenk> <startup_test.sh> <window script>..."
bin=${1:?$usage}
startup=${2:?$usage}
shift 2
source "$(dirname "$0")/harness.sh"
export QB_SKIP_GUI=1
unset SDL_VIDEODRIVER

# The program for a call that makes no window: a first argument that is a
# flag other than -debug and -no-persist-auth (-headless, -version, -paths,
# -stop-running, -h, an unknown one), or no video driver. Any other call, a
# start of the window, is recorded in window.txt and fails.
stand_in="$home/quarn-brenk"
cat >"$stand_in" <<STAND_IN
#!/usr/bin/env bash
case "\${1:-}" in
  -debug | -no-persist-auth) ;;
  -*) exec $(printf %q "$bin") "\$@" ;;
esac
[[ \${SDL_VIDEODRIVER:-} == none ]] && exec $(printf %q "$bin") "\$@"
echo "\$0 \$*" >>$(printf %q "$home/window.txt")
exit 1
STAND_IN
chmod +x "$stand_in"

skips() {  # skips <expected exit> <script> <arguments...>: the script skips the window
  local expected=$1 script=$2 out status
  shift 2
  out=$(bash "$script" "$@" 2>&1)
  status=$?
  check "$(basename "$script") exits $expected" test "$status" -eq "$expected"
  check "$(basename "$script") says it skips the window" grep -Eq '^skipped(: .*)?: QB_SKIP_GUI=1$' <<<"$out"
  ((status == expected)) || printf '%s\n' "$out" | tail -n 5 >&2
}

skips 0 "$startup" "$stand_in"
for script in "$@"; do
  skips 77 "$script" "$stand_in" "$stand_in" "$stand_in" "$stand_in" "$stand_in"
done
check "no window was started" test ! -e "$home/window.txt"
finish

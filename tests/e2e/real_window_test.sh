#!/usr/bin/env bash
# The real window: the program started under Xvfb with a window of a fixed
# size, driven by synthetic X input (xdotool) as a cashier would: the
# Checkout mode, pairing and a staff sign-in at Harbour against the
# standalone fake backend, three product cards tapped one after the other
# without a pause, and the sale paid in cash. The backend gets one order of
# the three products at their total, the private CUPS scheduler completes
# its receipt, and a screenshot of the display is taken and shows the
# window. Where to tap comes from window-map, which walks the same screens
# at the same size through the composed window over the headless driver.
# The program shows its totals only as pixels: the total is checked at the
# backend, in the receipt the program spooled and against what the payment
# step asked in the walk, and the screenshot for being the window drawn.
# Skipped with QB_SKIP_GUI=1; fails when Xvfb, xdotool or ImageMagick is
# missing (tools/setup.sh installs them) or no CUPS scheduler starts.
set -uo pipefail
usage="usage: real_window_test.sh <quarn-brenk> <qb-fake-backend> <window-sale-driver> <window-map> <cups-sandbox.sh>"
bin=${1:?$usage}
fake=${2:?$usage}
sale_driver=${3:?$usage}
map=${4:?$usage}
sandbox_tool=${5:?$usage}
source "$(dirname "$0")/harness.sh"
skip_without_window
for tool in Xvfb xdotool import identify; do
  command -v "$tool" >/dev/null || { echo "FAIL: no $tool (tools/setup.sh installs it)" >&2; exit 1; }
done
source "$(dirname "$0")/fake_backend.sh"
use_cups
export SDL_AUDIODRIVER=dummy
unset DBUS_SESSION_BUS_ADDRESS
log="$home/backend.jsonl"
db="$home/Library/Application Support/QuarnBrenk-e2e/brenk.db"
width=1200 height=900
products=(Cola Coffee Tea)
place=/v1/api/orders/2/place-order/

# The sale backend of the window tests, with a tea beside the cola (2.50)
# and the coffee (4): 8.25 the three.
"$sale_driver" script 0 | jq '(.routes[] | select(.path == "/v1/api/orders/2/checkout-products/") | .replies[0].json) +=
  [{"id": "p3", "name": "Tea", "price": "1.75", "barcode": "5012345678900", "available_stock": "50"}]' \
  >"$home/script.json"
check "fake backend listens" start_backend "$home/script.json"

mkdir -p "$home/map"
"$map" "$home/map" "$base" "$width" "$height" "${products[@]}" >"$home/map.txt" 2>"$home/map.log"
check "the window's places are mapped" test $? -eq 0
at() { grep -m1 "^$1 " "$home/map.txt" | awk '{ print $(NF - 1), $NF }'; }  # at <place>: "x y"
due=$(grep -m1 '^due ' "$home/map.txt" | cut -d' ' -f2)
check "the payment step asks for the three products" test "$due" = 8.25

# The program's own profile, on the same backend.
export QUARN_BRENK_PROFILE=e2e QUARN_BRENK_CONFIG_FILE="$home/quarn-brenk-e2e.toml"
cp "$home/map/quarn-brenk-e2e.toml" "$QUARN_BRENK_CONFIG_FILE"
# A first headless run creates the database; the window then opens at the
# mapped size, not maximised, and prints receipts to the sandbox's queue.
"$bin" -headless 2>"$home/headless.log" &
headless=$!
check "headless run starts" wait_until logged "$home/headless.log" '"msg":"all modules started"'
"$bin" -stop-running >/dev/null
wait "$headless"
query "INSERT OR REPLACE INTO settings (key, value) VALUES ('window_maximized', '0'), ('window_width', '$width'),
         ('window_height', '$height');
       INSERT INTO printers (id, name, address, printer_type, is_default)
         VALUES ('p-receipt', 'Front counter', 'qb-raw', 'receipt', 1)"

from=$(wc -l <"$log")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" 2>"$home/xvfb.log" &
check "Xvfb starts" wait_until test -s "$home/display"
export DISPLAY=":$(cat "$home/display")"
"$bin" 2>"$home/window.log" &
program=$!
window=""
mapped() { window=$(xdotool search --onlyvisible --name '^Quarn Brenk$' | head -n 1) && test -n "$window"; }
check "the window shows" wait_until mapped

tap() { xdotool mousemove --window "$window" $(at "$1") click 1; }  # tap <place>
# type_into <place> <text>: the field tapped, what it held selected, the text typed over it.
# settle <ms>: a pause for the window to draw what the last input changed,
# stretched as every wait is (a sanitized program draws a frame in seconds).
settle() { pause_ms "$(($1 * ${QB_TIME_SCALE:-1}))"; }
type_into() { tap "$1" && settle 200 && xdotool key ctrl+a && xdotool type --delay 20 "$2"; }
# The program's requests: the log's records after the walk's (a line the
# backend is still writing is passed over).
sent() { tail -n +"$((from + 1))" "$log" | jq -c -n -R 'inputs | fromjson? | select(.kind == "request")'; }
asked() { sent | jq -e -n --arg m "$1" --arg p "$2" 'any(inputs; .method == $m and .path == $p)' >/dev/null; }
# step <what> <wait> <action...>: the action, again every 3 s until the wait holds (the screen may still be
# drawing its first frames), for at most 30 s.
step() {
  local what=$1 wait=$2 tries=0
  shift 2
  until "$@" && wait_tries=30 wait_until "$wait" 2>/dev/null; do
    tries=$((tries + 1))
    ((tries < 10)) || { echo "FAIL: $what" >&2; failures=$((failures + 1)); return 1; }
  done
  passes=$((passes + 1))
}
paired() { asked POST /v1/public/brenk/pair/; }
pair() { tap mode && settle 500 && type_into pairing abc123; }
code_sent() { asked POST /v1/public/auth/magic-link/request/; }
send_code() { type_into email ann@shop.co && tap send-code; }
signed_in() { asked POST /v1/api/auth/sessions/; }
store_kept() { query_is "SELECT COUNT(*) FROM user_preferences WHERE email = 'ann@shop.co' AND last_store_id = '2'" 1; }
shelved() { query_is "SELECT COUNT(*) FROM checkout_products WHERE name IN ('Cola', 'Coffee', 'Tea')" 3; }
step "paired" paired pair &&
  step "the sign-in code sent" code_sent send_code &&
  step "signed in" signed_in type_into code 123456 &&
  step "Harbour chosen" store_kept tap store &&
  check "the shelf is stored" wait_until shelved

# The register draws the shelf it stored on its next frames; then three
# taps, one after the other.
settle 1000
taps=()
for product in "${products[@]}"; do taps+=(mousemove --window "$window" $(at "card $product") click 1); done
xdotool "${taps[@]}"
stored_lines() {
  query_is "SELECT COALESCE(SUM(json_array_length(snapshot, '$.Items')), 0) FROM active_cart WHERE id = 'current'" 3
}
check "the register keeps the three lines" wait_until stored_lines

tap pay && settle 1000 && tap anonymous && settle 1000 && type_into cash "$due" && settle 500 && tap place-order
placed() { asked POST "$place"; }
check "the sale reaches the backend" wait_until placed
order=$(sent | jq -c --arg p "$place" 'select(.path == $p) | .body | fromjson')
check "one order" test "$(jq -s length <<<"$order")" -eq 1
items=$(jq -c '[.cart_items[] | .quantity | tonumber]' <<<"$order" 2>/dev/null)
check "three items, one of each" test "$items" = "[1,1,1]"
paid=$(jq -r '[.payment.payment_methods[].amount | tonumber] | add' <<<"$order" 2>/dev/null)
check "the total paid in cash" test "$(awk -v a="$paid" 'BEGIN { printf "%.2f", a }')" = 8.25

printed() { query_is "SELECT COUNT(*) FROM receipt_jobs WHERE status = 'printed'" 1; }
check "the receipt is printed" wait_until printed
check "the receipt's total" query_is "SELECT json_extract(payload, '$.total') + 0 FROM receipt_jobs" 8.25
completed() { test "$(lpstat -W completed -o qb-raw | wc -l)" -ge 1; }
check "the scheduler completed the receipt's job" wait_until completed

# The confirmation's frames, then the display as it shows.
settle 1000
import -window root "$home/shot.png" 2>"$home/import.log"
check "a screenshot is taken" test -s "$home/shot.png"
check "the screenshot shows the window drawn, not a blank display" \
  test "$(identify -format '%k' "$home/shot.png")" -gt 16
((failures > 0)) && tail -n 20 "$home/window.log" >&2

"$bin" -stop-running >/dev/null
wait "$program"
check "the program exits 0" test $? -eq 0
finish

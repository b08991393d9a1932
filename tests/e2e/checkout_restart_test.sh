#!/usr/bin/env bash
# A headless run picks up what an earlier run of the till left behind: an
# offline sale stuck while being sent goes back to the queue, and the sale
# being rung up and the parked tabs are restored. Headless runs print no
# receipts.
set -uo pipefail
bin=${1:?usage: checkout_restart_test.sh <quarn-brenk>}
wait_tries=300
source "$(dirname "$0")/harness.sh"

wait_for() { wait_until logged "$1" "$2"; }  # wait_for <file> <text>
attr() {  # attr <file> <message> <key>: the key's value in each record of that message
  grep '^{' "$1" | jq -r --arg msg "$2" --arg key "$3" 'select(.msg == $msg) | .[$key]'
}

write_config

# A first run creates and migrates the database.
"$bin" -headless 2>"$home/run1.log" &
run=$!
check "first run starts" wait_for "$home/run1.log" '"msg":"all modules started"'
"$bin" -stop-running >/dev/null
wait "$run"

# What a crash left: an offline sale marked as being sent, a sale on the
# register and two parked tabs.
line() {  # line <product id>: one cart line in the stored form
  printf '{"LineID":"%s","ProductID":"%s","Name":"Tea","BasePrice":"10","UnitPrice":"10","Quantity":"1",' "$1" "$1"
  printf '"DiscountAmt":"0","Currency":"NGN","Barcode":"","ImageURL":"","ProductType":"","VariablePrice":false,'
  printf '"AllowFractions":false,"AvailableStock":"","OnDemand":false,"Options":[]}'
}
snapshot() {  # snapshot <product id>: a cart of one line
  printf '{"Items":[%s],"Customer":null,"DiscountAmount":"0","DiscountType":"","Notes":"","ServiceType":"",' "$(line "$1")"
  printf '"Coupon":null,"Cashier":"","StationFired":false,"StationReference":"ref-%s"}' "$1"
}
sqlite3 "$data/brenk.db" <<SQL
INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status, created_at)
  VALUES ('01J0000000000000000000STCK', 'key-stuck', 'OFFLINE-AB12', '42', '{}', 'syncing', datetime('now'));
INSERT INTO active_cart (id, snapshot) VALUES ('current', '$(snapshot p3)');
INSERT INTO draft_tabs (id, label, snapshot, created_at)
  VALUES ('tab-1-1767225600000', 'Tab 1', '$(snapshot p1)', '2026-01-01 00:00:00.000'),
         ('tab-2-1767225601000', 'Tab 2', '$(snapshot p2)', '2026-01-01 00:00:01.000');
SQL

"$bin" -headless 2>"$home/run2.log" &
run=$!
check "second run starts" wait_for "$home/run2.log" '"msg":"all modules started"'
check "checkout module started" logged "$home/run2.log" '"msg":"checkout module started"'
check "stuck offline sale queued again" test \
  "$(sqlite3 "$data/brenk.db" "SELECT status FROM offline_orders WHERE id = '01J0000000000000000000STCK'")" = queued
check "tabs restored" test "$(attr "$home/run2.log" "restored draft tabs from store" count)" = 2
check "cart restored" test "$(attr "$home/run2.log" "restored active cart from previous session" items)" = 1
check "headless runs without receipts" \
  logged "$home/run2.log" '"msg":"receipt spooler is nil — receipt printing will be disabled"'
"$bin" -stop-running >/dev/null
wait "$run"
check "second run exits 0" test $? -eq 0
check "checkout module stopped" logged "$home/run2.log" '"msg":"checkout module stopped"'
check "the restored sale is still kept" test \
  "$(sqlite3 "$data/brenk.db" "SELECT COUNT(*) FROM active_cart WHERE id = 'current'")" -eq 1
finish

#!/usr/bin/env bash
# A till killed with SIGKILL at each step of a placement charges the sale
# once: started again, it settles a sale that was sent with the same body
# under the same key, or tells how a sale taken before the kill ended, and
# never shows either as an open cart; the next sale is a new order. The
# backend keeps one order per idempotency key.
set -u
fake=$1
driver=$2
source "$(dirname "$0")/harness.sh"

placed='{"status": 201, "json": {"id": "ord-1", "order_number": "1001", "status": "paid"}}'
# The first placement's reply never arrives in time: the till is killed while it waits.
cat >"$home/script.json" <<JSON
{"routes": [{"method": "POST", "path": "/v1/api/orders/42/place-order/",
             "replies": [{"status": 201, "json": {}, "delay_ms": 60000}, $placed]}]}
JSON
"$fake" --script "$home/script.json" --port-file "$home/port" --log "$home/requests.jsonl" &
check "fake backend listens" wait_until test -s "$home/port"
base="http://127.0.0.1:$(cat "$home/port")"
db="$home/brenk.db"

sends() { grep -c '"path":"/v1/api/orders/42/place-order/"' "$home/requests.jsonl"; }
sent() { test "$(sends)" -ge "$1"; }  # sent <count>: at least that many sales were sent
keys_since() {  # keys_since <line>: the distinct keys of the sales sent after that log line
  tail -n +"$(($1 + 1))" "$home/requests.jsonl" |
    jq -r 'select(.path == "/v1/api/orders/42/place-order/") | .body | fromjson | .idempotency_key' | sort -u
}
restart() {  # restart <name> <what the driver prints>
  check "$1: after the restart the register says: $2" \
    test "$("$driver" "$base" "$db" 2>>"$home/driver.log" | paste -sd '|')" = "$2"
}

# Killed after the send, before the reply.
from=$(wc -l <"$home/requests.jsonl")
"$driver" "$base" "$db" >/dev/null 2>>"$home/driver.log" &
till=$!
check "the sale is sent" wait_until sent 1
kill -9 "$till"
wait "$till" 2>/dev/null
restart "killed waiting for the reply" "settled=This sale was placed: order 1001|shown=0"
check "killed waiting for the reply: one order" test "$(keys_since "$from" | wc -l)" -eq 1
check "killed waiting for the reply: sent twice under its key" test "$(sends)" -eq 2

# Killed before the send.
from=$(wc -l <"$home/requests.jsonl")
"$driver" "$base" "$db" die-before-send >/dev/null 2>>"$home/driver.log"
check "killed before the send: nothing sent" test "$(tail -n +"$((from + 1))" "$home/requests.jsonl" | wc -l)" -eq 0
restart "killed before the send" "settled=This sale was placed: order 1001|shown=0"
check "killed before the send: one order" test "$(keys_since "$from" | wc -l)" -eq 1

# Killed after the reply, while the receipt prints and before the register is cleared.
from=$(wc -l <"$home/requests.jsonl")
"$driver" "$base" "$db" hold >/dev/null 2>>"$home/driver.log" &
till=$!
check "the sale is placed" wait_until logged "$home/driver.log" "printing the receipt of 1001"
kill -9 "$till"
wait "$till" 2>/dev/null
check "placed sale ended in the database" test "$(sqlite3 "$db" "SELECT COUNT(*) FROM active_cart")" -eq 0
# Its confirmation may not have shown: the restart tells how it ended and sends nothing.
restart "killed before the clear" "settled=This sale was placed: order 1001|shown=0"
check "killed before the clear: one order" test "$(keys_since "$from" | wc -l)" -eq 1
# Told, staff ring up the next sale: a new order.
from=$(wc -l <"$home/requests.jsonl")
restart "the next sale" "shown=0"
check "the next sale: a new order" test "$(keys_since "$from" | wc -l)" -eq 1
finish

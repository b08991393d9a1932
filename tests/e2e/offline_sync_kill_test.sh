#!/usr/bin/env bash
# Sales captured while the backend was out of reach, and receipts printed
# through the windowed program's own local API, reach the backend exactly
# once while the program is killed at many moments (before, during and after
# its requests, which the fake answers late) and started again. The staff
# session is the one a development profile keeps across restarts. Needs the
# CUPS scheduler and tools, and is skipped without them.
set -uo pipefail
usage="usage: offline_sync_kill_test.sh <quarn-brenk> <qb-fake-backend> <sign-in-driver> <sale-driver> <cups-sandbox.sh>"
bin=${1:?$usage}
fake=${2:?$usage}
sign_in=${3:?$usage}
sale=${4:?$usage}
sandbox_tool=${5:?$usage}
if ! command -v cupsd >/dev/null && [[ ! -x /usr/sbin/cupsd ]]; then
  echo "skipped: no CUPS scheduler installed"
  exit 77
fi
export PATH="$PATH:/usr/sbin:/sbin"
wait_tries=900
source "$(dirname "$0")/harness.sh"
export QUARN_BRENK_PROFILE=dev
unset QUARN_BRENK_PERSIST_AUTH
data="$data-dev"  # the development profile's own folder and configuration file
db="$data/brenk.db"
kills=${QB_SYNC_KILLS:-10}
sales=${QB_SYNC_SALES:-6}

cups="$home/cups"
"$sandbox_tool" start "$cups" >/dev/null || { echo "FAIL: no scheduler"; exit 1; }
trap '"$sandbox_tool" stop "$cups"; kill $(jobs -p) 2>/dev/null; rm -rf "$home"' EXIT
eval "$("$sandbox_tool" env "$cups")"

# Both idempotent routes answer 1.5 s late, so that kills land during
# requests as well as between them.
jq -n '{
  routes: [{method: "GET", path: "/health", replies: [{status: 200, body: "ok"}]},
           {method: "POST", path: "/v1/api/brenk/heartbeat/", replies: [{json: {ok: true}}]},
           {method: "GET", path: "/v1/api/brenk/device/", replies: [{json: {id: 9, name: "Bar till"}}]},
           {method: "GET", path: "/v1/api/brenk/config/", replies: [{json: {}}]},
           {method: "POST", path: "/v1/api/brenk/print-activity/", replies: [{json: {station_evidence_version: 1}}]},
           {method: "POST", path: "/v1/public/auth/magic-link/request/", replies: [{status: 200, json: {}}]},
           {method: "POST", path: "/v1/public/auth/magic-link/verify/",
            replies: [{status: 200, json: {custom_token: "custom-token-1"}}]},
           {method: "POST", path: "/v1/api/auth/sessions/",
            replies: [{status: 201, json: {session_token: "session-token-1", id: "9", app: "kiosk"}}]},
           {method: "GET", path: "/v1/api/users/permissions/7/", replies: [{status: 200, json: {permissions: []}}]},
           {method: "POST", path: "/v1/api/orders/42/place-order/", idempotent: true,
            replies: [{status: 201, delay_ms: 1500,
                       json: {id: "ord-{seq}", order_number: "10{seq}", status: "paid", total_price: "10.00"}}]},
           {method: "POST", path: "/v1/api/brenk/jobs/sync-receipt/", idempotent: true,
            replies: [{status: 201, delay_ms: 1500, json: {}}]}],
  websockets: [{path: "/ws/brenk/dev-e2e/"}],
  identity_provider: {subject: "uid-e2e", expires_in: 3600, api_key: "e2e-key"}}' >"$home/script.json"
"$fake" --script "$home/script.json" --port-file "$home/port" --log "$home/backend.jsonl" &
check "fake backend listens" wait_until test -s "$home/port"
base="http://127.0.0.1:$(cat "$home/port")"

query() { sqlite3 -cmd ".timeout 5000" "$db" "$1"; }
query_is() { test "$(query "$1")" = "$2"; }

write_config
mv "$data/quarn-brenk.toml" "$data/quarn-brenk-dev.toml"
printf '\n[connect]\nbase_url = "%s"\n\n[auth]\nfirebase_api_key = "e2e-key"\nfirebase_sign_in_base_url = "%s"\nfirebase_token_url = "%s/v1/token"\n' \
  "$base" "$base" "$base" >>"$data/quarn-brenk-dev.toml"
"$bin" -headless 2>"$home/headless.log" &
headless=$!
check "headless run starts" wait_until logged "$home/headless.log" '"msg":"all modules started"'
"$bin" -stop-running >/dev/null
wait "$headless"
pair_till
query "INSERT INTO printers (id, name, address, printer_type, is_default)
  VALUES ('p-receipt', 'Front counter', 'qb-raw', 'receipt', 1)"
check "staff signed in" "$sign_in" sign-in "$base" "$db" 2>"$home/sign-in.log"

# Sales rung up while the backend cannot be reached: captured offline.
for n in $(seq "$sales"); do
  "$sale" "http://127.0.0.1:9" "$db" >/dev/null 2>>"$home/sales.log"
done
check "every sale was captured offline" query_is "SELECT COUNT(*) FROM offline_orders WHERE status = 'queued'" "$sales"

receipt() {  # receipt <key>: printed through the program's local API
  curl -s -o /dev/null -w '%{http_code}' -X POST --data \
    "{\"idempotency_key\":\"$1\",\"printer_id\":\"p-receipt\",\"payload\":{\"store_name\":\"Kill Test\",
      \"order_id\":\"$1\",\"order_date\":\"2026-12-15T10:00:00Z\",\"currency\":\"USD\",
      \"line_items\":[{\"name\":\"Tea\",\"quantity\":\"1\",\"unit_price\":\"2.00\",\"total\":\"2.00\"}],
      \"total\":\"2.00\"}}" http://127.0.0.1:21321/api/v1/print/receipt
}

# The server logs its start before it listens: a refused connection (code
# 000) is tried again, any answer is the round's.
receipt_answered() {  # receipt_answered <key>: sets `code`
  code=$(receipt "$1")
  [[ "$code" != 000 ]]
}

run=0
start_program() {
  run=$((run + 1))
  SDL_VIDEODRIVER=offscreen "$bin" 2>"$home/run-$run.log" &
  program=$!
  wait_until logged "$home/run-$run.log" '"msg":"offline order sync started"'
}

# Each round prints a receipt, then the program dies at a moment of its own.
receipts=0
for round in $(seq "$kills"); do
  start_program
  if wait_until logged "$home/run-$run.log" '"msg":"local API server starting"' &&
    wait_until receipt_answered "kill-$round" && test "$code" = 202; then
    receipts=$((receipts + 1))
  fi
  sleep "$((RANDOM % 4)).$((RANDOM % 10))"
  kill -9 "$program"
  wait "$program" 2>/dev/null
done
check "every round printed its receipt" test "$receipts" -eq "$kills"

start_program
check "every sale synced" wait_until query_is "SELECT COUNT(*) FROM offline_orders WHERE status != 'synced'" 0
# A receipt the restarted spooler prints again only after the upload's first
# pass waits for the next one, 2 min on: the wait covers a whole interval.
wait_tries=1500 check "every receipt printed and synced" wait_until query_is \
  "SELECT COUNT(*) FROM receipt_jobs WHERE source = 'local' AND status != 'synced'" 0
"$bin" -stop-running >/dev/null
wait "$program"

arrivals() {  # arrivals <path>: key|arrival|status|body of each idempotent request
  jq -r --arg path "$1" 'select(.kind == "idempotent" and .path == $path)
    | [.key, .arrival, (.status | tostring), .body] | join("|")' "$home/backend.jsonl"
}
orders=/v1/api/orders/42/place-order/
uploads=/v1/api/brenk/jobs/sync-receipt/
accepted_once() {  # accepted_once <path> <keys the database holds, sorted>
  test "$(arrivals "$1" | awk -F'|' '$2 == "first" && $3 < 400 { print $1 }' | sort)" = "$2"
}
sale_keys=$(query "SELECT idempotency_key FROM offline_orders ORDER BY idempotency_key")
receipt_keys=$(query "SELECT idempotency_key FROM receipt_jobs WHERE source = 'local' ORDER BY idempotency_key")
check "the backend took each sale once" accepted_once "$orders" "$sale_keys"
check "the backend took each receipt once" accepted_once "$uploads" "$receipt_keys"
check "no request carried a key the till does not hold" test -z "$(
  comm -13 <(printf '%s\n' "$sale_keys" "$receipt_keys" | sort) \
    <({ arrivals "$orders"; arrivals "$uploads"; } | cut -d'|' -f1 | sort -u))"
mismatched=0
while IFS='|' read -r key order_id; do
  given=$(arrivals "$orders" | awk -F'|' -v key="$key" '$1 == key && $2 == "first" && $3 < 400 { print $4 }' |
    jq -r .id)
  [[ "$given" == "$order_id" ]] || { echo "sale $key stored $order_id, the backend gave $given" >&2; mismatched=$((mismatched + 1)); }
done < <(query "SELECT idempotency_key, synced_order_id FROM offline_orders")
check "each sale keeps the order the backend gave for its key" test "$mismatched" -eq 0
echo "$sales sales, $receipts receipts, $kills kills: $(arrivals "$orders" | grep -c '|repeat|') sales and" \
  "$(arrivals "$uploads" | grep -c '|repeat|') receipts sent again after a kill"
finish

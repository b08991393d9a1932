# A windowed till of the development profile with sales captured offline and
# receipts printed through its local API, for the tests that kill its sync
# loops: the fake backend's script, the till set up against it, the program
# started, and what the backend logged of each key. Sourced with the test's
# arguments, it sources harness.sh (set `wait_tries` first to change it),
# exits 77 (skipped) with QB_SKIP_GUI=1, takes the test's own CUPS scheduler and
# sets `log` to the backend's log.
usage="usage: $(basename "$0") <quarn-brenk> <qb-fake-backend> <sign-in-driver> <sale-driver> <cups-sandbox.sh>"
bin=${1:?$usage}
fake=${2:?$usage}
sign_in=${3:?$usage}
sale=${4:?$usage}
sandbox_tool=${5:?$usage}
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
skip_without_window
use_cups
log="$home/backend.jsonl"
source "$(dirname "${BASH_SOURCE[0]}")/fake_backend.sh"
export QUARN_BRENK_PROFILE=dev
unset QUARN_BRENK_PERSIST_AUTH
data="$data-dev"  # the development profile's own folder and configuration file
db="$data/brenk.db"
orders=/v1/api/orders/42/place-order/
uploads=/v1/api/brenk/jobs/sync-receipt/


# sync_script <placement replies> <upload replies> [<more members>]: the
# backend's script on standard output. The arguments are jq expressions;
# `$placed` is a placement's accepted answer, one order for each key.
sync_script() {
  local more=${3:-'{}'}
  jq -n --arg orders "$orders" --arg uploads "$uploads" '
    {id: "ord-{seq}", order_number: "10{seq}", status: "paid", total_price: "10.00"} as $placed
    | {routes: [{method: "GET", path: "/health", replies: [{status: 200, body: "ok"}]},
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
                {method: "POST", path: $orders, idempotent: true, cycle: true, replies: ('"$1"')},
                {method: "POST", path: $uploads, idempotent: true, cycle: true, replies: ('"$2"')}],
       websockets: [{path: "/ws/brenk/dev-e2e/"}],
       identity_provider: {subject: "uid-e2e", expires_in: 3600, api_key: "e2e-key"}} + ('"$more"')'
}

# set_up_till <backend URL>: the database made by a headless run, the till
# paired, a receipt printer on the scheduler's raw queue, the staff member
# signed in.
set_up_till() {
  write_config
  mv "$data/quarn-brenk.toml" "$data/quarn-brenk-dev.toml"
  printf '\n[connect]\nbase_url = "%s"\n\n[auth]\nfirebase_api_key = "e2e-key"\nfirebase_sign_in_base_url = "%s"\nfirebase_token_url = "%s/v1/token"\n' \
    "$1" "$1" "$1" >>"$data/quarn-brenk-dev.toml"
  "$bin" -headless 2>"$home/headless.log" &
  local headless=$!
  wait_until logged "$home/headless.log" '"msg":"all modules started"' || return 1
  "$bin" -stop-running >/dev/null
  wait "$headless"
  pair_till
  query "INSERT INTO printers (id, name, address, printer_type, is_default)
    VALUES ('p-receipt', 'Front counter', 'qb-raw', 'receipt', 1)"
  "$sign_in" sign-in "$1" "$db" 2>"$home/sign-in.log"
}

capture_sales() {  # capture_sales <count>: sales rung up while the backend cannot be reached
  local n
  for n in $(seq "$1"); do
    "$sale" "http://127.0.0.1:9" "$db" >/dev/null 2>>"$home/sales.log"
  done
  query_is "SELECT COUNT(*) FROM offline_orders WHERE status = 'queued'" "$1"
}

receipt() {  # receipt <key>: printed through the program's local API; the status on standard output
  curl -s -o /dev/null -w '%{http_code}' -X POST --data \
    "{\"idempotency_key\":\"$1\",\"printer_id\":\"p-receipt\",\"payload\":{\"store_name\":\"Kill Test\",
      \"order_id\":\"$1\",\"order_date\":\"2026-12-15T10:00:00Z\",\"currency\":\"USD\",
      \"line_items\":[{\"name\":\"Tea\",\"quantity\":\"1\",\"unit_price\":\"2.00\",\"total\":\"2.00\"}],
      \"total\":\"2.00\"}}" http://127.0.0.1:21321/api/v1/print/receipt
}

# The API listens a moment after it logs that it starts: until something
# answers, the receipt is sent again (its key keeps it one receipt).
answer=""
answered() {  # answered <key>: the receipt reached the API; its status in `answer`
  answer=$(receipt "$1")
  test "$answer" != 000
}
print_receipt() {  # print_receipt <key>: taken by the running program's local API
  wait_until logged "$home/run-$run.log" '"msg":"local API server starting"' &&
    wait_until answered "$1" && test "$answer" = 202
}

run=0
start_program() {  # sets `program`; the run's log is run-<n>.log
  run=$((run + 1))
  SDL_VIDEODRIVER=offscreen "$bin" 2>"$home/run-$run.log" &
  program=$!
  if ! wait_until logged "$home/run-$run.log" '"msg":"offline order sync started"'; then
    # What the program said before it went quiet or died tells why.
    echo "run $run did not start; the end of its log:" >&2
    tail -n 20 "$home/run-$run.log" >&2
    return 1
  fi
}
kill_program() {
  kill -9 "$program"
  wait "$program" 2>/dev/null
}

arrivals() {  # arrivals <path>: key|arrival|status|body of each idempotent request
  jq -r --arg path "$1" 'select(.kind == "idempotent" and .path == $path)
    | [.key, .arrival, (.status | tostring), .body] | join("|")' "$log"
}
accepted() {  # accepted <path>: the key of each arrival the backend took, in order
  arrivals "$1" | awk -F'|' '$2 == "first" && $3 >= 200 && $3 < 400 { print $1 }'
}
sale_keys() { query "SELECT idempotency_key FROM offline_orders ORDER BY idempotency_key"; }
receipt_keys() { query "SELECT idempotency_key FROM receipt_jobs WHERE source = 'local' ORDER BY idempotency_key"; }
unknown_keys() {  # keys the backend was sent that the till does not hold
  comm -13 <({ sale_keys; receipt_keys; } | sort) <({ arrivals "$orders"; arrivals "$uploads"; } | cut -d'|' -f1 | sort -u)
}
mismatched_orders() {  # the number of synced sales that keep an order other than the one the backend gave for their key
  local key order_id given mismatched=0
  while IFS='|' read -r key order_id; do
    given=$(arrivals "$orders" | awk -F'|' -v key="$key" '$1 == key && $2 == "first" && $3 >= 200 && $3 < 400 { print $4 }' |
      jq -r .id)
    [[ "$given" == "$order_id" ]] || { echo "sale $key stored $order_id, the backend gave $given" >&2; mismatched=$((mismatched + 1)); }
  done < <(query "SELECT idempotency_key, synced_order_id FROM offline_orders WHERE status = 'synced'")
  echo "$mismatched"
}

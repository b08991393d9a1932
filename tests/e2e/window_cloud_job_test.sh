#!/usr/bin/env bash
# A backend print job in the window path: the paired till's WebSocket
# receives a pushed customer receipt, acknowledges it, and the cloud receipt
# handler prints it through the private CUPS scheduler, reports its status on
# the WebSocket, attributes it to the paired store and device and uploads the
# print activity. Needs CUPS_SERVER (set by tools/test.sh) and is skipped
# without it or with QB_SKIP_GUI=1.
set -uo pipefail
bin=${1:?usage: window_cloud_job_test.sh <quarn-brenk> <qb-fake-backend>}
fake=${2:?}
wait_tries=600
source "$(dirname "$0")/harness.sh"
skip_without_window
if [[ -z "${CUPS_SERVER:-}" ]]; then
  echo "skipped: no private CUPS scheduler (CUPS_SERVER unset)"
  exit 77
fi
db="$data/brenk.db"

receipt='{"store_name":"Smoke Test","order_id":"C-1","order_date":"2026-12-15T10:00:00Z","currency_symbol":"$","line_items":[{"name":"Tea","quantity":"1","unit_price":"2.00","total":"2.00"}],"total":"2.00"}'
job=$(jq -cn --argjson payload "$receipt" '{type: "job.new", job: {id: "cj-1", kind: "customer_receipt", payload: $payload}}')
jq -n --arg job "$job" '{
  routes: [{method: "GET", path: "/health", replies: [{status: 200, body: "ok"}]},
           {method: "POST", path: "/v1/api/brenk/heartbeat/", replies: [{json: {ok: true}}]},
           {method: "GET", path: "/v1/api/brenk/device/", replies: [{json: {id: 9, name: "Bar till"}}]},
           {method: "GET", path: "/v1/api/brenk/config/", replies: [{json: {}}]},
           {method: "POST", path: "/v1/api/brenk/print-activity/", replies: [{json: {station_evidence_version: 1}}]}],
  websockets: [{path: "/ws/brenk/dev-e2e/", push: [$job]}]}' >"$home/script.json"
"$fake" --script "$home/script.json" --port-file "$home/port" --log "$home/backend.jsonl" &
check "fake backend listens" wait_until test -s "$home/port"

write_config
printf '\n[connect]\nbase_url = "http://127.0.0.1:%s"\n' "$(cat "$home/port")" >>"$data/quarn-brenk.toml"
frame_seen() { jq -r 'select(.kind == "frame") | .data' "$home/backend.jsonl" | grep -q -- "$1"; }
requested() { test -n "$(jq -c "select(.kind == \"request\" and .path == \"$1\")" "$home/backend.jsonl")"; }

# A first headless run migrates the database; then the till is paired and has
# a default receipt printer on the sandbox's discarding queue.
"$bin" -headless 2>"$home/headless.log" &
headless=$!
check "headless run starts" wait_until logged "$home/headless.log" '"msg":"all modules started"'
"$bin" -stop-running >/dev/null
wait "$headless"
sqlite3 "$db" "
INSERT INTO brenk_auth (device_id, store_id, access_token, refresh_token, expires_at, paired_at, updated_at)
  VALUES ('dev-e2e', '42', 'e2e-access', 'e2e-refresh', '2099-01-01T00:00:00Z', '2026-01-01T00:00:00Z', datetime('now'));
INSERT INTO printers (id, name, address, printer_type, is_default)
  VALUES ('p-receipt', 'Front counter', 'qb-raw', 'receipt', 1);"

SDL_VIDEODRIVER=offscreen "$bin" 2>"$home/window.log" &
windowed=$!
check "pushed job acknowledged" wait_until frame_seen '^{"type":"job.ack","job_id":"cj-1"}$'
check "the cloud receipt reaches the scheduler" wait_until query_is \
  "SELECT COUNT(*) FROM receipt_jobs WHERE status IN ('submitted', 'printed')" 1
check "its status is reported on the WebSocket" wait_until frame_seen '"type":"job.status","job_id":"cj-1"'
check "attributed to the paired store and device" wait_until query_is \
  "SELECT json_extract(attribution, '\$.store_id') || '/' || json_extract(attribution, '\$.device_id') FROM print_activity LIMIT 1" \
  "42/dev-e2e"
check "print activity uploaded" wait_until requested /v1/api/brenk/print-activity/
check "and acknowledged" wait_until query_is "SELECT COUNT(*) FROM print_activity WHERE synced_revision > 0" 1

"$bin" -stop-running >/dev/null
wait "$windowed"
check "window path exit code 0" test $? -eq 0
finish

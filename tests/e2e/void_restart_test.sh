#!/usr/bin/env bash
# The void engine of a headless run on a paired till: a void carried out here
# that the backend refused earlier is queued again, a void dismissed a month
# ago is pruned, and a pending void the backend pushes for this device (on the
# till's first WebSocket heartbeat, once every module listens) is adopted. Nobody is signed in, so no void request goes out.
set -uo pipefail
bin=${1:?usage: void_restart_test.sh <quarn-brenk> <qb-fake-backend>}
fake=${2:?}
wait_tries=600
source "$(dirname "$0")/harness.sh"

pushed='{"type":"void.updated","void":{"id":"v-77","status":"pending_approval","order_id":"o-77","order_number":"1077","requested_device":"dev-e2e"}}'
cat >"$home/script.json" <<JSON
{"routes": [{"method": "GET", "path": "/health", "replies": [{"status": 200, "body": "ok"}]},
            {"method": "POST", "path": "/v1/api/brenk/heartbeat/", "replies": [{"json": {"ok": true}}]},
            {"method": "GET", "path": "/v1/api/brenk/config/", "replies": [{"json": {}}]}],
 "websockets": [{"path": "/ws/brenk/dev-e2e/",
                 "on_frame": [{"contains": "\"type\":\"heartbeat\"", "push": [$(jq -Rs . <<<"$pushed")]}]}]}
JSON
"$fake" --script "$home/script.json" --port-file "$home/port" --log "$home/backend.jsonl" &
check "fake backend listens" wait_until test -s "$home/port"
base="http://127.0.0.1:$(cat "$home/port")"

write_config
# A first run, unpaired and without a backend, creates and migrates the database.
"$bin" -headless 2>"$home/run1.log" &
run=$!
check "first run starts" wait_until logged "$home/run1.log" '"msg":"all modules started"'
"$bin" -stop-running >/dev/null
wait "$run"

old=$(date -u -d '31 days ago' +%Y-%m-%dT%H:%M:%SZ)
pair_till
sqlite3 "$data/brenk.db" <<SQL
INSERT INTO order_voids (client_request_id, kind, store_id, order_id, order_number, phase, status, offline,
                         created_at, updated_at)
  VALUES ('c-refused', 'order', '42', 'o-1', '1001', 'synced', 'failed', 1, '$old', '$old'),
         ('c-old', 'order', '42', 'o-2', '1002', 'dismissed', 'completed', 0, '$old', '$old');
UPDATE order_voids SET void_id = 'v-2' WHERE client_request_id = 'c-old';
SQL
printf '\n[connect]\nbase_url = "%s"\n' "$base" >>"$data/quarn-brenk.toml"

"$bin" -headless 2>"$home/run2.log" &
run=$!
check "second run starts" wait_until logged "$home/run2.log" '"msg":"all modules started"'
check "refused offline void re-queued" logged "$home/run2.log" '"msg":"re-queued offline voids Quarn never recorded"'
check "voids restored" logged "$home/run2.log" '"msg":"restored order voids"'
adopted() { test "$(sqlite3 "$data/brenk.db" "SELECT phase || '|' || status FROM order_voids
  WHERE client_request_id = 'adopted-v-77'")" = "synced|pending_approval"; }
check "pushed void of this device adopted" wait_until adopted
"$bin" -stop-running >/dev/null
wait "$run"
check "second run exits 0" test $? -eq 0

check "refused void queued again with its text" test \
  "$(sqlite3 "$data/brenk.db" "SELECT phase || '|' || status || '|' || error FROM order_voids
     WHERE client_request_id = 'c-refused'")" = "queued_offline||Quarn refused this void earlier."
check "month-old dismissed void pruned" test \
  "$(sqlite3 "$data/brenk.db" "SELECT COUNT(*) FROM order_voids WHERE client_request_id = 'c-old'")" -eq 0
check "no void request without a signed-in member" test \
  "$(jq -c 'select(.kind == "request" and (.path | test("/voids/|/actions/void/|/tab-voids/")))' \
     "$home/backend.jsonl" | wc -l)" -eq 0
finish

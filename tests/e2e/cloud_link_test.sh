#!/usr/bin/env bash
# The cloud link of a headless run against the standalone fake backend: idle
# while unpaired; once paired, the WebSocket dial with its headers, the REST
# heartbeat, the configuration fetch, a pushed job left unacknowledged (nothing
# prints headless), the WebSocket heartbeat,
# and the end of dialling after the backend revokes the device.
set -uo pipefail
bin=${1:?usage: cloud_link_test.sh <quarn-brenk> <qb-fake-backend>}
fake=${2:?}
wait_tries=600
source "$(dirname "$0")/harness.sh"

cat >"$home/script.json" <<'JSON'
{"routes": [{"method": "GET", "path": "/health", "replies": [{"status": 200, "body": "ok"}]},
            {"method": "POST", "path": "/v1/api/brenk/heartbeat/",
             "replies": [{"json": {"ok": true, "device": {"id": 9, "name": "Bar till"}}}]},
            {"method": "GET", "path": "/v1/api/brenk/device/", "replies": [{"json": {"id": 9, "name": "Bar till"}}]},
            {"method": "GET", "path": "/v1/api/brenk/config/", "replies": [{"json": {"device": {"id": 9, "name": "Bar till"}}}]}],
 "websockets": [{"path": "/ws/brenk/dev-e2e/",
                 "push": ["{\"type\":\"job.new\",\"job\":{\"id\":\"job-77\",\"kind\":\"customer_receipt\",\"payload\":{}}}"],
                 "on_frame": [{"contains": "\"type\":\"heartbeat\"", "push": ["{\"type\":\"device.revoked\"}"]}]}]}
JSON
"$fake" --script "$home/script.json" --port-file "$home/port" --log "$home/backend.jsonl" &
check "fake backend listens" wait_until test -s "$home/port"
base="http://127.0.0.1:$(cat "$home/port")"

write_config
printf '\n[connect]\nbase_url = "%s"\n' "$base" >>"$data/quarn-brenk.toml"
requests() { jq -c "select(.kind == \"request\" and .path == \"$1\")" "$home/backend.jsonl"; }
requested() { test -n "$(requests "$1")"; }
frame_seen() { jq -r 'select(.kind == "frame") | .data' "$home/backend.jsonl" | grep -q -- "$1"; }

# Unpaired: the cloud link stays idle and asks nothing.
"$bin" -headless 2>"$home/run1.log" &
run=$!
check "first run starts" wait_until logged "$home/run1.log" '"msg":"all modules started"'
check "idle while unpaired" logged "$home/run1.log" '"msg":"device not paired, connect module idle"'
"$bin" -stop-running >/dev/null
wait "$run"
check "no request while unpaired" test "$(grep -c '"kind":"request"' "$home/backend.jsonl")" -eq 0

# Paired (tokens as an older version stored them, unprotected).
pair_till
"$bin" -headless 2>"$home/run2.log" &
run=$!
check "paired run starts its loops" wait_until logged "$home/run2.log" '"msg":"connect module started"'
check "dials the device socket" wait_until requested /ws/brenk/dev-e2e/
check "dial carries the device token" test "$(requests /ws/brenk/dev-e2e/ | head -n 1 | jq -r '.headers.Authorization')" = \
  "FartiZuihsy e2e-access"
check "dial carries the app version" test -n "$(requests /ws/brenk/dev-e2e/ | head -n 1 | jq -r '.headers["X-App-Version"] // empty')"
check "configuration fetched" wait_until requested /v1/api/brenk/config/
check "REST heartbeat" wait_until requested /v1/api/brenk/heartbeat/
check "WebSocket heartbeat after 30 s" wait_until frame_seen '^{"type":"heartbeat"'
# A headless till prints nothing, so a pushed job stays with the backend for
# a till that does (the window path acknowledges it once its row is written).
not_acked() { ! frame_seen '"type":"job.ack"'; }
check "pushed job left unacknowledged" not_acked

check "revocation handled" wait_until logged "$home/run2.log" '"msg":"device has been revoked by the server"'
paired_rows() { test "$(sqlite3 "$data/brenk.db" 'SELECT COUNT(*) FROM brenk_auth')" -eq "$1"; }
check "credentials gone" wait_until paired_rows 0
sleep 3
check "no dial after revocation" test "$(requests /ws/brenk/dev-e2e/ | wc -l)" -eq 1
"$bin" -stop-running >/dev/null
wait "$run"
check "paired run exits 0" test $? -eq 0
finish

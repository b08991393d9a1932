#!/usr/bin/env bash
# The online-order monitor of a headless run against the standalone fake
# backend, with dummy audio and no session bus: switched off it asks nothing;
# on a paired till it lists the orders that need action, polls the count and
# alerts on a new order (sound played, notification skipped); with the orders
# WebSocket up, a pushed order alerts, and the socket closes on stop.
set -uo pipefail
bin=${1:?usage: incoming_orders_test.sh <quarn-brenk> <qb-fake-backend>}
fake=${2:?}
wait_tries=600
source "$(dirname "$0")/harness.sh"
export SDL_AUDIODRIVER=dummy
unset DBUS_SESSION_BUS_ADDRESS

# The start lists nothing (the tracker's two groups and the prefetcher's
# three pages); once the count moves, the order is there.
order='{"id":"e2e-1","reference":"W-7","channel":"marketplace","status":"pending_acceptance",
        "capabilities":{"is_unresolved":true},"created_at":"2099-01-01T00:00:00Z"}'
empty='{"json": {"count": 0, "results": []}}'
cat >"$home/script.json" <<JSON
{"routes": [{"method": "GET", "path": "/health", "replies": [{"status": 200, "body": "ok"}]},
            {"method": "GET", "path": "/v1/api/stores/incoming-orders/42/",
             "replies": [$empty, $empty, $empty, $empty, $empty, {"json": {"count": 1, "results": [$order]}}]},
            {"method": "GET", "path": "/v1/api/stores/incoming-orders/42/count/",
             "replies": [{"json": {"count": 0}}, {"json": {"count": 1}}]},
            {"method": "GET", "path": "/v1/api/operating-hours/42/", "replies": [{"json": {}}]}]}
JSON
serve() {  # serve <name>: the fake backend on the script <name>.json, logging to <name>.jsonl
  "$fake" --script "$home/$1.json" --port-file "$home/$1.port" --log "$home/$1.jsonl" &
  check "fake backend $1 listens" wait_until test -s "$home/$1.port"
  base="http://127.0.0.1:$(cat "$home/$1.port")"
  backend_log=$home/$1.jsonl
}
serve script

configure() {  # configure <incoming_orders keys>
  write_config
  printf '\n[connect]\nbase_url = "%s"\n\n[incoming_orders]\npoll_interval_seconds = 5\n%b' "$base" "$1" \
    >>"$data/quarn-brenk.toml"
}
requests() { jq -c "select(.kind == \"request\" and .path == \"$1\")" "$backend_log"; }
listings() { requests /v1/api/stores/incoming-orders/42/ | jq -r '.query' | grep -c -- "$1"; }
online_order_requests() { jq -r 'select(.kind == "request") | .path' "$backend_log" | grep -c 'incoming-orders\|operating-hours'; }
listed() { test "$(listings "$1")" -ge 1; }
polls() { requests /v1/api/stores/incoming-orders/42/count/ | wc -l; }
polled_twice() { test "$(polls)" -ge 2; }
record() { grep -F '"msg":"incoming order alert raised"' "$1" | head -n 1; }
checks_of_the_alert() {  # checks_of_the_alert <log> <entry id> <reference>
  check "alert raised" wait_until logged "$1" '"msg":"incoming order alert raised"'
  check "alert names the order" test -n "$(record "$1" | grep -F "\"entry_id\":\"$2\",\"reference\":\"$3\"")"
  check "sound played" test -n "$(record "$1" | grep -F '"sound_played":true,"sound_skipped":""')"
  check "notification skipped without a session bus" test -n \
    "$(record "$1" | grep -F '"notified":false,"notify_skipped":"os notification rejected: no session bus"')"
}

# A first run creates the database; the till is then paired.
configure 'enabled = false\n'
"$bin" -headless 2>"$home/first.log" &
run=$!
check "first run starts" wait_until logged "$home/first.log" '"msg":"all modules started"'
"$bin" -stop-running >/dev/null
wait "$run"
pair_till

# Switched off on a paired till: the cloud link runs, the monitor asks nothing.
"$bin" -headless 2>"$home/off.log" &
run=$!
check "switched-off run starts" wait_until logged "$home/off.log" '"msg":"all modules started"'
check "switched-off line" logged "$home/off.log" \
  '"msg":"incoming orders module NOT started — disabled by config","module":"incoming_orders","key":"incoming_orders.enabled"'
check "switched-off line names the file" logged "$home/off.log" "\"config_file\":\"$data/quarn-brenk.toml\""
heartbeat() { test -n "$(requests /v1/api/brenk/heartbeat/)"; }
check "the cloud link runs meanwhile" wait_until heartbeat
sleep 2
"$bin" -stop-running >/dev/null
wait "$run"
check "switched off: no online-order request" test "$(online_order_requests)" -eq 0

configure ''
"$bin" -headless 2>"$home/on.log" &
run=$!
check "monitor starts" wait_until logged "$home/on.log" '"msg":"incoming orders module started"'
check "tracker lists the unresolved orders" \
  wait_until listed 'page_size=200&status=pending_acceptance%2Cpending_modification%2Cneeds_attention'
check "tracker lists those awaiting acknowledgement" wait_until listed 'page_size=50&status=accepted%2Cmodified'
check "prefetcher warms all orders" wait_until listed '^page=1&page_size=25$'
check "count polled every 5 s" wait_until polled_twice
check "polls carry the device token" test "$(requests /v1/api/stores/incoming-orders/42/count/ | head -n 1 | jq -r '.headers.Authorization')" = \
  "FartiZuihsy e2e-access"
check "count change logged" wait_until logged "$home/on.log" '"msg":"incoming order count changed","module":"incoming_orders","from":0,"to":1'
checks_of_the_alert "$home/on.log" e2e-1 W-7
"$bin" -stop-running >/dev/null
wait "$run"
check "paired run exits 0" test $? -eq 0
check "monitor stopped" logged "$home/on.log" '"msg":"incoming orders module stopped"'

# With the orders WebSocket: a backend that pushes a new order once the
# socket is open.
pushed='{"type":"new_order","entry":{"id":"e2e-2","reference":"W-8","channel":"chat","status":"pending_acceptance","capabilities":{"is_unresolved":true},"created_at":"2099-01-01T00:00:00Z"}}'
jq -n --arg pushed "$pushed" '{routes: [
    {method: "GET", path: "/v1/api/stores/incoming-orders/42/", replies: [{json: {count: 0, results: []}}]},
    {method: "GET", path: "/v1/api/stores/incoming-orders/42/count/", replies: [{json: {count: 0}}]},
    {method: "GET", path: "/v1/api/operating-hours/42/", replies: [{json: {}}]}],
  websockets: [{path: "/ws/incoming-orders/42/", push: [$pushed]}]}' >"$home/push.json"
serve push
configure ''
"$bin" -headless 2>"$home/push.log" &
run=$!
handshake() { requests /ws/incoming-orders/42/ | head -n 1; }
dialled() { test -n "$(handshake)"; }
check "dials the orders socket" wait_until dialled
check "handshake carries the device token" test "$(handshake | jq -r '.headers.Authorization')" = "FartiZuihsy e2e-access"
check "handshake carries the app version" test -n "$(handshake | jq -r '.headers["X-App-Version"] // empty')"
check "push logged" wait_until logged "$home/push.log" \
  '"msg":"incoming order pushed over websocket","module":"incoming_orders","entry_id":"e2e-2"'
checks_of_the_alert "$home/push.log" e2e-2 W-8
check "polling slowed while connected" logged "$home/push.log" '"msg":"incoming orders polling slowed to heartbeat (WebSocket connected)"'
"$bin" -stop-running >/dev/null
wait "$run"
check "push run exits 0" test $? -eq 0
closed() { jq -c 'select(.kind == "closed") | .peer_close' "$backend_log" | grep -qF '{"code":1000,"reason":"shutdown"}'; }
check "socket closed with 1000 shutdown" wait_until closed
check "monitor stopped after the push run" logged "$home/push.log" '"msg":"incoming orders module stopped"'
finish

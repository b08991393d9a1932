#!/usr/bin/env bash
# The standalone fake backend: serves its script on loopback, writes its port,
# logs every request as a JSON line and ends on SIGTERM.
set -u
bin=$1
source "$(dirname "$0")/harness.sh"

cat >"$home/script.json" <<'JSON'
{"routes": [{"method": "GET", "path": "/health", "replies": [{"status": 200, "body": "ok"}]},
            {"method": "POST", "path": "/v1/public/brenk/pair/",
             "replies": [{"status": 400, "json": {"message": "bad code"}}, {"status": 201, "json": {"device": {"id": "d1"}}}]},
            {"method": "GET", "path": "/cycled", "cycle": true, "replies": [{"body": "one"}, {"body": "two"}]},
            {"method": "POST", "path": "/receipts/", "idempotent": true,
             "replies": [{"status": 201, "body": "kept", "drop": true, "taken": true}, {"status": 201, "body": "fresh"}]}],
 "websockets": [{"path": "/ws/refused", "refuse": {"status": 401}}]}
JSON
"$bin" --script "$home/script.json" --port-file "$home/port" --log "$home/requests.jsonl" &
server=$!
check "port file written" wait_until test -s "$home/port"
base="http://127.0.0.1:$(cat "$home/port")"

check "scripted reply" test "$(curl -s "$base/health")" = ok
check "replies in turn" test "$(curl -s -o /dev/null -w '%{http_code}' -X POST -d '{"code":"AB12CD"}' "$base/v1/public/brenk/pair/")" = 400
check "last reply repeats" test "$(curl -s -X POST -d x "$base/v1/public/brenk/pair/" -o /dev/null -w '%{http_code}')" = 201
check "unscripted is 404" test "$(curl -s -o /dev/null -w '%{http_code}' "$base/nowhere")" = 404
check "upgrade refused" test "$(curl -s -o /dev/null -w '%{http_code}' -H 'Connection: Upgrade' -H 'Upgrade: websocket' \
  -H 'Sec-WebSocket-Version: 13' -H 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==' "$base/ws/refused")" = 401
check "requests logged with headers and body" logged "$home/requests.jsonl" '"body":"{\"code\":\"AB12CD\"}"'
check "a cycle starts again" test "$(for i in 1 2 3; do curl -s "$base/cycled"; done)" = onetwoone
check "a taken request's answer is lost" test "$(curl -s -o /dev/null -w '%{http_code}' -d '{"idempotency_key":"r1"}' \
  "$base/receipts/")" = 000
check "and its key kept" test "$(curl -s -d '{"idempotency_key":"r1"}' "$base/receipts/")" = kept
check "the lost answer logged as taken and dropped" test "$(jq -r 'select(.kind == "idempotent")
  | [.arrival, .status, .dropped] | join(" ")' "$home/requests.jsonl")" = $'first 201 true\nrepeat 201 false'
check "ten requests logged" test "$(grep -c '"kind":"request"' "$home/requests.jsonl")" -eq 10

kill -TERM "$server"
check "ends on SIGTERM" wait "$server"

# Down in a spell from the start: every route answers the spell's reply and
# an idempotent route keeps no key from it.
cat >"$home/spells.json" <<'JSON'
{"routes": [{"method": "GET", "path": "/health", "replies": [{"status": 200, "body": "ok"}]},
            {"method": "POST", "path": "/receipts/", "idempotent": true, "replies": [{"status": 201}]}],
 "spells": {"first_ms": 0, "for_ms": 600000, "reply": {"status": 503, "body": "down"}}}
JSON
rm "$home/port"
"$bin" --script "$home/spells.json" --port-file "$home/port" --log "$home/spells.jsonl" &
server=$!
check "port file written for spells" wait_until test -s "$home/port"
base="http://127.0.0.1:$(cat "$home/port")"
check "a spell answers for a route" test "$(curl -s "$base/health")" = down
check "and for an idempotent one" test "$(curl -s -o /dev/null -w '%{http_code}' -d '{"idempotency_key":"r1"}' \
  "$base/receipts/")" = 503
check "which keeps no key from it" test "$(grep -c '"kind":"idempotent"' "$home/spells.jsonl")" -eq 0
kill -TERM "$server"
wait "$server"
finish

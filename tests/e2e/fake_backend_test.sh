#!/usr/bin/env bash
# The standalone fake backend: serves its script on loopback, writes its port,
# logs every request as a JSON line and ends on SIGTERM.
set -u
bin=$1
source "$(dirname "$0")/harness.sh"

cat >"$home/script.json" <<'JSON'
{"routes": [{"method": "GET", "path": "/health", "replies": [{"status": 200, "body": "ok"}]},
            {"method": "POST", "path": "/v1/public/brenk/pair/",
             "replies": [{"status": 400, "json": {"message": "bad code"}}, {"status": 201, "json": {"device": {"id": "d1"}}}]}],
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
check "five requests logged" test "$(grep -c '"kind":"request"' "$home/requests.jsonl")" -eq 5

kill -TERM "$server"
check "ends on SIGTERM" wait "$server"
finish

#!/usr/bin/env bash
# The local API as sibling apps and browsers meet it: qb-local-api serves the
# window's API over a fresh database on an ephemeral loopback port, and curl
# plays the requests with their headers.
set -uo pipefail
bin=$1
source "$(dirname "$0")/harness.sh"

mkdir -p "$home/data"
"$bin" "$home/data" "$home/port" 2>"$home/log" &
pid=$!
wait_until test -s "$home/port" || { cat "$home/log" >&2; exit 1; }
base="http://127.0.0.1:$(cat "$home/port")/api/v1"

status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
body() { curl -s "$@"; }

check "health answers the version" test "$(body "$base/health")" = \
  '{"version":"0.0.0-e2e","connected":false,"printer_count":0,"database":"ok"}'
check "no printers yet" test "$(body "$base/printers")" = '[]'
check "another host is refused" test "$(status -H 'Host: rebound.example:21321' "$base/health")" = 403

receipt='{"payload":{"store_name":"Corner Shop","order_id":"A1","order_date":"2025-01-01T10:00:00Z","currency":"USD",
  "line_items":[{"name":"Tea","quantity":"1","unit_price":"2.50","total":"2.50"}],"total":"2.50"},
  "idempotency_key":"e2e-1"}'
check "a page's form post is refused" test "$(status -X POST -H 'Origin: null' -H 'Content-Type: text/plain' \
  --data "$receipt" "$base/print/receipt")" = 403
check "the refused post left its key unused: an app without an Origin prints" test "$(body -X POST --data "$receipt" "$base/print/receipt" | jq -r .status)" = queued
check "a repeat is skipped" test "$(body -X POST --data "$receipt" "$base/print/receipt")" = '{"job_id":"","status":"skipped"}'
job=$(sqlite3 "$home/data/brenk.db" "SELECT id FROM receipt_jobs WHERE idempotency_key = 'e2e-1'")
check "the job route answers the job" test "$(body "$base/print/jobs/$job" | jq -r .status)" = queued
check "a missing job is 404" test "$(status "$base/print/jobs/nope")" = 404
events=$(curl -s -N --max-time 2 "$base/print/jobs/$job/events")
check "the stream starts with the job's state" test "$events" = "data: {\"id\":\"$job\",\"status\":\"queued\",\"attempts\":0}"

preflight=$(curl -s -D - -o /dev/null -X OPTIONS -H 'Origin: http://localhost:5173' \
  -H 'Access-Control-Request-Method: POST' -H 'Access-Control-Request-Headers: content-type' "$base/print/receipt")
check "an allowed page's preflight is granted" grep -qi '^access-control-allow-origin: http://localhost:5173' <<<"$preflight"
check "an allowed page posts" test "$(status -X POST -H 'Origin: https://shop.dresk.cloud' \
  --data "${receipt/e2e-1/e2e-2}" "$base/print/receipt")" = 202

kill -TERM "$pid"
wait "$pid"
check "a stop ends the program cleanly" test $? -eq 0
check "the stop is logged" logged "$home/log" "local API server stopping"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]

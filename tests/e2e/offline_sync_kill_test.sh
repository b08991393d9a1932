#!/usr/bin/env bash
# Sales captured while the backend was out of reach, and receipts printed
# through the windowed program's own local API, reach the backend exactly
# once while the program is killed at many moments (before, during and after
# its requests, which the fake answers late) and started again. The staff
# session is the one a development profile keeps across restarts. Needs the
# CUPS scheduler and tools, and is skipped without them or with QB_SKIP_GUI=1.
set -uo pipefail
wait_tries=900
source "$(dirname "$0")/offline_till.sh" "$@"
kills=${QB_SYNC_KILLS:-10}
sales=${QB_SYNC_SALES:-6}

# Both idempotent routes answer 1.5 s late, so that kills land during
# requests as well as between them.
sync_script '[{status: 201, delay_ms: 1500, json: $placed}]' '[{status: 201, delay_ms: 1500, json: {}}]' \
  >"$home/script.json"
check "fake backend listens" start_backend "$home/script.json"
check "the till is set up and the staff member signed in" set_up_till "$base"
check "every sale was captured offline" capture_sales "$sales"

# Each round prints a receipt, then the program dies at a moment of its own.
receipts=0
for round in $(seq "$kills"); do
  start_program
  print_receipt "kill-$round" && receipts=$((receipts + 1))
  sleep "$((RANDOM % 4)).$((RANDOM % 10))"
  kill_program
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

check "the backend took each sale once" test "$(accepted "$orders" | sort)" = "$(sale_keys)"
check "the backend took each receipt once" test "$(accepted "$uploads" | sort)" = "$(receipt_keys)"
check "no request carried a key the till does not hold" test -z "$(unknown_keys)"
check "each sale keeps the order the backend gave for its key" test "$(mismatched_orders)" -eq 0
echo "$sales sales, $receipts receipts, $kills kills: $(arrivals "$orders" | grep -c '|repeat|') sales and" \
  "$(arrivals "$uploads" | grep -c '|repeat|') receipts sent again after a kill"
finish

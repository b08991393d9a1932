#!/usr/bin/env bash
# The window's sync loops killed with SIGKILL again and again while they
# replay sales captured offline and upload receipts printed through the
# local API, against a backend that answers late, drops connections (before
# and after it took the request) and answers 503 in spells; then the backend
# is up and the program is started once more to drain its queues. Tallied
# at the fake backend per key: every sale and receipt reaches it exactly
# once, none is given up, none is left waiting. Prints the tally as one line.
# QB_KILL_SERIES sets the number of kills (6 by default), QB_SYNC_SALES and
# QB_SYNC_RECEIPTS the sales and receipts waiting before the first (4 each);
# each run prints one receipt more. QB_SYNC_DRAIN_S bounds the drain (150 s:
# the loops' own interval is 2 min). Needs the CUPS scheduler and tools, and
# is skipped without them or with QB_SKIP_GUI=1.
set -uo pipefail
source "$(dirname "$0")/offline_till.sh" "$@"
target=${QB_KILL_SERIES:-6}
sales=${QB_SYNC_SALES:-4}
receipts=${QB_SYNC_RECEIPTS:-4}
drain_s=${QB_SYNC_DRAIN_S:-150}

# The backend as it answers when up.
sync_script '[{status: 201, json: $placed}]' '[{status: 201, json: {}}]' >"$home/up.json"
# The backend of the series: each sync route answers in a cycle late, very
# late, drops the connection before taking the request and after it, and
# the whole backend is down 7 s of every 20.
faults='[{status: 201, delay_ms: 1500}, {drop: true, delay_ms: 400}, {status: 201, delay_ms: 3000},
         {status: 201, drop: true, taken: true, delay_ms: 800}, {status: 201, delay_ms: 200}]'
sync_script "$faults | map(.json = \$placed)" "$faults | map(.json = {})" \
  '{spells: {first_ms: 3000, every_ms: 20000, for_ms: 7000, reply: {status: 503, body: "down for maintenance"}}}' \
  >"$home/faulty.json"

check "fake backend listens" start_backend "$home/up.json"
check "the till is set up and the staff member signed in" set_up_till "$base"
check "every sale was captured offline" capture_sales "$sales"

printed() {  # printed <count>: that many receipts have printed (and may have been sent)
  query_is "SELECT COUNT(*) FROM receipt_jobs WHERE source = 'local' AND status IN ('printed', 'synced')" "$1"
}
# The receipts waiting before the series, printed while the backend is down.
stop_backend
start_program
untaken=0  # receipts the local API did not take
for n in $(seq "$receipts"); do
  print_receipt "waiting-$n" || untaken=$((untaken + 1))
done
check "the waiting receipts printed" wait_until printed "$receipts"
"$bin" -stop-running >/dev/null
wait "$program"

# What waits: sales not sent, receipts not printed or not sent, unless
# given up (the upload's budget is 10 tries).
waiting() {
  query "SELECT (SELECT COUNT(*) FROM offline_orders WHERE status IN ('queued', 'syncing'))
    + (SELECT COUNT(*) FROM receipt_jobs WHERE source = 'local' AND synced_at IS NULL AND sync_attempts < 10)"
}
given_up_sales() { query "SELECT COUNT(*) FROM offline_orders WHERE status = 'failed'"; }
given_up_receipts() {
  query "SELECT COUNT(*) FROM receipt_jobs WHERE source = 'local' AND synced_at IS NULL AND sync_attempts >= 10"
}
since() {  # since <log line> <jq condition>: the lines after that one that meet it
  tail -n +"$(($1 + 1))" "$log" | jq -c --arg orders "$orders" --arg uploads "$uploads" \
    "select((.path == \$orders or .path == \$uploads) and ($2))" | wc -l
}
more_since() { test "$(since "$1" "$2")" -gt 0; }  # more_since <log line> <jq condition>

# One run, killed at a moment of its sync: while the backend holds a
# request, just after it took one, soon after the start or later.
kills=0 replaying=0
moments=(held taken early late)
check "the faulty backend listens" start_backend "$home/faulty.json"
while ((kills < target)); do
  moment=${moments[kills % ${#moments[@]}]}
  from=$(wc -l <"$log")
  start_program || echo "run $run did not start its sync" >&2
  if print_receipt "run-$run"; then receipts=$((receipts + 1)); else untaken=$((untaken + 1)); fi
  wait_tries=100 wait_until printed "$receipts"
  # A moment that does not come within 10 s (the backend down, nothing
  # sent yet) is let go: the run is killed all the same.
  case $moment in
    held) wait_tries=100 wait_until more_since "$from" '.kind == "request"' 2>/dev/null && pause_ms $((RANDOM % 1001)) ;;
    taken)
      wait_tries=100 wait_until more_since "$from" '.kind == "idempotent" and .status >= 200 and .status < 400' \
        2>/dev/null ;;
    early) pause_ms $((RANDOM % 1501)) ;;
    late) pause_ms $((2000 + RANDOM % 4001)) ;;
  esac
  (($(waiting) > 0)) && replaying=$((replaying + 1))
  kill_program
  kills=$((kills + 1))
done
stop_backend

# The backend up, the program started once more until nothing waits.
check "the backend is up again" start_backend "$home/up.json"
start_program
nothing_waits() { test "$(waiting)" -eq 0; }
wait_tries=$((drain_s * 10)) wait_until nothing_waits
left=$(waiting)
"$bin" -stop-running >/dev/null
wait "$program"

# tally <path> <the till's keys>: how many of them the backend took once,
# how many twice or more (with the keys it took that the till does not
# hold), how many never.
tally() {
  awk 'NR == FNR { held[$1] = 1; next } { taken[$1]++ }
    END {
      for (k in held) if (taken[k] == 1) once++; else if (taken[k] > 1) doubled++; else lost++
      for (k in taken) if (!(k in held)) doubled++
      printf "%d %d %d\n", once, doubled, lost
    }' <(echo "$2") <(accepted "$1")
}
read -r sales_once sales_doubled sales_lost <<<"$(tally "$orders" "$(sale_keys)")"
read -r receipts_once receipts_doubled receipts_lost <<<"$(tally "$uploads" "$(receipt_keys)")"
sales_given_up=$(given_up_sales)
receipts_given_up=$(given_up_receipts)
held_sales=$(sale_keys | wc -l)
held_receipts=$(receipt_keys | wc -l)
spelled=$(($(since 0 '.kind == "request"') - $(since 0 '.kind == "idempotent"')))
echo "sync kill series: kills=$kills (while replaying $replaying)" \
  "sales sent=$held_sales received_once=$sales_once doubled=$sales_doubled lost=$sales_lost given_up=$sales_given_up" \
  "receipts sent=$held_receipts received_once=$receipts_once doubled=$receipts_doubled lost=$receipts_lost" \
  "given_up=$receipts_given_up left_waiting=$left;" \
  "backend: answered_503=$spelled dropped=$(since 0 '.kind == "idempotent" and .dropped')" \
  "repeats=$(since 0 '.kind == "idempotent" and .arrival == "repeat"')"

check "the local API took every receipt" test "$untaken" -eq 0 -a "$held_receipts" -eq "$receipts"
check "every sale reached the backend once" test "$sales_once" -eq "$held_sales" -a "$sales_doubled" -eq 0
check "every receipt reached the backend once" test "$receipts_once" -eq "$held_receipts" -a "$receipts_doubled" -eq 0
check "each sale keeps the order the backend gave for its key" test "$(mismatched_orders)" -eq 0
# Needs the sync loops to spend their budget on refusals only: a 503, a
# drop or a time-out gives nothing up.
check "nothing given up" test "$sales_given_up" -eq 0 -a "$receipts_given_up" -eq 0
check "nothing left waiting after the drain" test "$left" -eq 0
finish

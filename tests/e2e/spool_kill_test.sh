#!/usr/bin/env bash
# Receipts and labels spooling through a scheduler of this test's own while
# the program is killed at many moments, the scheduler is stopped and started
# again, and a queue refuses jobs for a while. Counted from the scheduler's
# page log, no job reaches the scheduler twice, and every job reaches it once
# unless it was caught during the hand-over (it then ends "unconfirmed", at
# most once in the scheduler). Needs the CUPS scheduler and tools, and is
# skipped without them or with QB_SKIP_GUI=1.
set -uo pipefail
bin=${1:?usage: spool_kill_test.sh <quarn-brenk> <cups-sandbox.sh>}
sandbox_tool=${2:?usage: spool_kill_test.sh <quarn-brenk> <cups-sandbox.sh>}
wait_tries=1200
source "$(dirname "$0")/harness.sh"
skip_without_window
db="$data/brenk.db"
kills=${QB_SPOOL_KILLS:-12}

# A scheduler of this test alone: it is stopped on purpose below.
use_cups
page_log="$cups/log/page_log"


write_config
"$bin" -headless 2>"$home/headless.log" &
check "headless run starts" wait_until logged "$home/headless.log" '"msg":"all modules started"'
"$bin" -stop-running >/dev/null
wait

query "INSERT INTO printers (id, name, address, printer_type, is_default) VALUES
  ('p-receipt', 'Front counter', 'qb-raw', 'receipt', 1),
  ('p-label', 'Shelf labels', 'qb-spare', 'label', 0);"

receipt='{"store_name":"Kill Test","order_date":"2026-12-15T10:00:00Z","currency_symbol":"$","line_items":[{"name":"Tea","quantity":"1","unit_price":"2.00","total":"2.00"}],"total":"2.00"}'
round_jobs() {  # round_jobs <round>: ten receipts and five labels waiting
  local sql="" n
  for n in $(seq 10); do
    sql+="INSERT INTO receipt_jobs (id, idempotency_key, printer_id, payload, source)
      VALUES ('r-$1-$n', 'sale-$1-$n', 'p-receipt', '$receipt', 'local');"
  done
  for n in $(seq 5); do
    sql+="INSERT INTO print_jobs (id, idempotency_key, printer_id, payload, label_spec)
      VALUES ('l-$1-$n', 'shelf-$1-$n', 'p-label', '{\"ProductName\":\"Tea $n\",\"Price\":\"2.00\"}',
      '{\"WidthMM\":60,\"HeightMM\":40,\"DPI\":203,\"Layout\":\"column\"}');"
  done
  query "$sql"
}

run=0
start_program() {
  run=$((run + 1))
  SDL_VIDEODRIVER=offscreen "$bin" 2>"$home/run-$run.log" &
  program=$!
  wait_until logged "$home/run-$run.log" '"msg":"receipt spooler started"'
}
stop_program() {
  "$bin" -stop-running >/dev/null
  wait "$program"
}

# Killed at a different moment of each round's spooling.
for round in $(seq "$kills"); do
  round_jobs "$round"
  start_program
  sleep "0.$((RANDOM % 9 + 1))"
  kill -9 "$program"
  wait "$program" 2>/dev/null
done

# The scheduler stops while work is waiting, and comes back.
# A launch that takes the run just killed for a live one hands over to it and
# ends; what follows needs a program.
check "the program starts after the kills" start_program
"$sandbox_tool" pause "$cups"
round_jobs stop
check "work waits while the scheduler is away" wait_until logged "$home/run-$run.log" 'job retained in Brenk'
# Long enough for a pass of the job monitor (every 15 s) to find the scheduler away.
sleep 18
"$sandbox_tool" resume "$cups"

# The receipt queue refuses jobs for a while, then accepts them again.
# A scheduler just started again can still answer "service unavailable" for a
# moment on a busy machine.
check "the receipt queue refuses jobs" wait_until cupsreject qb-raw
round_jobs reject
check "a refusing queue keeps the job here" wait_until logged "$home/run-$run.log" 'not accepting jobs'
# When it does not: what the program last made of its hand-overs, and the queues.
if ! logged "$home/run-$run.log" 'not accepting jobs'; then
  grep -F 'submission deferred' "$home/run-$run.log" | tail -n 5 >&2
  lpstat -t >&2
fi
sleep 3
check "the receipt queue accepts jobs again" wait_until cupsaccept qb-raw

unfinished="SELECT COUNT(*) FROM (SELECT status FROM receipt_jobs UNION ALL SELECT status FROM print_jobs)
  WHERE status IN ('queued', 'pending', 'rendering', 'printing', 'retrying')"
check "every job ends" wait_until query_is "$unfinished" 0
# A job the scheduler created for a sender killed before its document came
# holds no paper; the scheduler aborts it after its own limit (20 s here).
wait_tries=600 check "the scheduler has printed what it took" wait_until bash -c "test -z \"\$(lpstat -o)\""
# When it has not: its queues' states and what it still holds.
[[ -z "$(lpstat -o)" ]] || lpstat -t >&2
# The monitor follows every accepted job to its end, the scheduler's outage
# notwithstanding.
check "the monitor settles every accepted job" wait_until query_is \
  "SELECT COUNT(*) FROM print_activity WHERE status IN ('submitted', 'processing', 'submitting')" 0
stop_program

# The scheduler's jobs per job, from the page log ("<queue> <user> <number>
# [time] total ... localhost Quarn-<job> media sides"). The scheduler logs a
# line each time it runs a job, and a job it took just as it was stopped can
# run a second time, under the same number, when it starts again: its own
# doing, not a second hand-over, so each number counts once.
declare -A prints=() numbers=()
while read -r number name; do
  if [[ -n "${numbers[$number]:-}" ]]; then
    echo "note: the scheduler ran its job $number ($name) again" >&2
    continue
  fi
  numbers[$number]=1
  prints[${name#Quarn-}]=$((${prints[${name#Quarn-}]:-0} + 1))
done < <(awk '$6 == "total" { print $3, $10 }' "$page_log")

# Only this test's own jobs: the local API listens on a fixed port, so a
# test running meanwhile can hand this test's program its own receipts. Read
# whole or again: a read can meet the program's writer mid-checkpoint and stop
# part way ("database is locked"), which would count the rest as lost.
jobs=""
read_jobs() {
  jobs=$(query "SELECT j.id, j.status, a.status, a.reason FROM
    (SELECT id, status FROM receipt_jobs UNION ALL SELECT id, status FROM print_jobs) j
    JOIN print_activity a ON a.job_id = j.id WHERE j.id GLOB '[rl]-*' ORDER BY j.id")
}
check "the jobs are read whole" wait_until read_jobs
twice=0 lost=0 unconfirmed=0 printed=0
while IFS='|' read -r id status ledger reason; do
  count=${prints[$id]:-0}
  if ((count > 1)); then
    echo "handed over $count times: $id ($status, ledger $ledger: $reason)" >&2
    twice=$((twice + 1))
  elif [[ "$status" == unconfirmed && "$ledger" == unconfirmed && "$id" != ?-stop-* && "$id" != ?-reject-* ]]; then
    # Only work in the hand-over when the program was killed.
    unconfirmed=$((unconfirmed + 1))
  elif [[ "$status" == printed && "$ledger" == completed && "$count" == 1 ]]; then
    printed=$((printed + 1))
  else
    echo "lost: $id handed over $count times, $status, ledger $ledger: $reason" >&2
    lost=$((lost + 1))
  fi
done <<<"$jobs"

total=$(((kills + 2) * 15))
echo "$total jobs, $kills kills: $printed printed once, $unconfirmed unconfirmed (caught in the hand-over)"
check "every job is accounted for" test $((printed + unconfirmed + twice + lost)) -eq "$total"
check "no job is handed over twice" test "$twice" -eq 0
check "no job is lost" test "$lost" -eq 0
check "the program stopped with the scheduler away" logged "$home/run-$run.log" '"msg":"receipt spooler stopped"'
finish

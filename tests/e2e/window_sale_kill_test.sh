#!/usr/bin/env bash
# Sales rung up and paid through the program's composed window, in a driver
# process killed with SIGKILL at each moment of a sale: before Place Order,
# 0-500 ms after it, while the backend holds the reply, after the
# confirmation, during an offline capture (backend down), during the offline
# sync (backend back) and after an edit of a restored cart. Started again on
# the same data folder, the cashier finishes the sale from what the register
# shows. Tallied at the standalone fake backend per sale and per idempotency
# key, every sale reaches it exactly once with the amount the customer paid
# and the receipt shows. Prints the tally as one line; fails when a sale was
# lost, doubled, swallowed (paid again under a key the backend had taken for
# an earlier state of the sale, so answered with the earlier order) or
# mischarged. QB_KILL_SERIES sets the number of kills (10 by default). Needs
# the CUPS scheduler and tools, and is skipped without them.
set -uo pipefail
usage="usage: window_sale_kill_test.sh <window-sale-driver> <qb-fake-backend> <cups-sandbox.sh>"
driver=${1:?$usage}
fake=${2:?$usage}
sandbox_tool=${3:?$usage}
source "$(dirname "$0")/harness.sh"
source "$(dirname "$0")/fake_backend.sh"
use_cups
target=${QB_KILL_SERIES:-10}
db="$home/Library/Application Support/QuarnBrenk-e2e/brenk.db"
log="$home/backend.jsonl"
place=/v1/api/orders/2/place-order/

# Every placement is answered 0.8 s late, so that kills land while the
# backend holds the reply.
"$driver" script 800 >"$home/script.json"
sends() { jq -r --arg p "$place" 'select(.kind == "request" and .path == $p) | .path' "$log" | wc -l; }
sent_more() { test "$(sends)" -gt "$1"; }  # sent_more <count>: a placement arrived since

out=/dev/null  # the lines of the sale under way
run() {  # run <step> <flags...>: the driver through to its end
  "$driver" "$home" "$base" "$@" >>"$out" 2>>"$home/driver.log" && return 0
  echo "driver $* failed: $(grep '^failed' "$out" | tail -n 1)" >&2
  return 1
}
kills=0
run_killed() {  # run_killed <marker> <command> <step> <flags...>: SIGKILL once <command> succeeds after <marker>
  local marker=$1 then=$2 line hit=0
  shift 2
  rm -f "$home/lines" && mkfifo "$home/lines"
  "$driver" "$home" "$base" "$@" >"$home/lines" 2>>"$home/driver.log" &
  local pid=$!
  exec 3<"$home/lines"
  while IFS= read -r line <&3; do
    echo "$line" >>"$out"
    if [[ $line == "$marker"* ]]; then
      hit=1
      break
    fi
  done
  if ((hit)); then
    eval "$then"
    kill -9 "$pid"
    kills=$((kills + 1))
  fi
  wait "$pid" 2>/dev/null
  local status=$?
  cat <&3 >>"$out"
  exec 3<&-
  if ((hit)); then
    echo "killed at $marker" >>"$out"
    return 0
  fi
  # The register can end the sale before the moment comes (an empty one
  # after a restart is rung up again).
  ((status == 0)) && return 0
  echo "driver $* failed before $marker: $(tail -n 1 "$out")" >&2
  return 1
}
pending() { [[ $(tail -n 1 "$out") == killed* ]]; }  # the last run was killed before the sale ended
# "--unconfirmed" unless the cashier saw the sale's last Place Order end in a
# confirmation: an empty register is then a sale still to ring up.
unseen() {
  awk '/^placing /{ seen = 0 } /^(confirmed|captured) /{ seen = 1 } END { if (!seen) print "--unconfirmed" }' "$out"
}

# One sale to its end, killed at `moment`.
sale() {
  case $1 in
    before-place)
      run_killed tendered true sale && { ! pending || run finish $(unseen); } ;;
    after-place)
      run_killed placing "pause_ms $((RANDOM % 501))" sale && { ! pending || run finish $(unseen); } ;;
    held)
      run_killed placing "wait_until sent_more $(sends)" sale && { ! pending || run finish $(unseen); } ;;
    confirmed)
      run_killed confirmed true sale && { ! pending || run finish $(unseen); } ;;
    offline-capture)
      stop_backend
      run_killed placing "pause_ms $((RANDOM % 151))" sale && { ! pending || run finish $(unseen); } &&
        start_backend "$home/script.json" && run sync ;;
    offline-sync)
      stop_backend
      run sale && start_backend "$home/script.json" && run_killed syncing "pause_ms $((RANDOM % 1501))" sync && run sync ;;
    restored-edit)
      run_killed placing "wait_until sent_more $(sends)" sale &&
        { ! pending || run_killed edited true finish --edit $(unseen); } &&
        { ! pending || run finish $(unseen); } ;;
  esac
}

# The tally of one sale from what the backend logged since line `from`: one
# object per order (a key with an accepted placement) with how many
# different sales (lines and tender) were accepted under it, and the amount
# of the first.
orders_since() {
  tail -n +"$(($1 + 1))" "$log" | jq -s -c --arg p "$place" '
    [.[] | select(.path == $p)] as $l
    | [$l[] | select(.kind == "request") | .body | fromjson] as $bodies
    | [$l[] | select(.kind == "idempotent") | .status] as $answers
    | [range(0; [$bodies | length, ($answers | length)] | min)
       | select($answers[.] >= 200 and $answers[.] < 400)
       | $bodies[.]
       | {key: .idempotency_key, sale: {items: .cart_items, tender: .payment.payment_methods},
          amount: ([.payment.payment_methods[].amount | tonumber] | add)}]
    | group_by(.key)
    | map({key: .[0].key, states: (map(.sale) | unique | length), amount: .[0].amount})'
}
cents() { awk -v a="$1" 'BEGIN { printf "%.2f", a }'; }

sales=0 lost=0 doubled=0 swallowed=0 mischarged=0
tally() {  # tally <sale> <moment> <backend log line> <receipt row>: the sale's faults counted
  local n=$1 moment=$2 orders paid count
  orders=$(orders_since "$3")
  paid=$(cents "$(grep '^placing amount=' "$out" | tail -n 1 | cut -d= -f2)")
  count=$(jq length <<<"$orders")
  local fault=""
  if ((count == 0)); then
    lost=$((lost + 1)) fault+=" lost"
  elif ((count > 1)); then
    doubled=$((doubled + 1)) fault+=" doubled"
  fi
  if (($(jq '[.[] | select(.states > 1)] | length' <<<"$orders") > 0)); then
    swallowed=$((swallowed + 1)) fault+=" swallowed"
  fi
  local charged="" receipts
  ((count == 1)) && charged=$(cents "$(jq '.[0].amount' <<<"$orders")")
  # The customer receipts of sales ("order-<sale>"); others come through the
  # local API.
  receipts=$(query "SELECT json_extract(payload, '$.total') FROM receipt_jobs
    WHERE rowid > $4 AND station_id = '' AND idempotency_key LIKE 'order-%'")
  local wrong=0 total
  [[ -n $charged && $charged != "$paid" ]] && wrong=1
  for total in $receipts; do [[ $(cents "$total") != "$paid" ]] && wrong=1; done
  if ((wrong)); then
    mischarged=$((mischarged + 1)) fault+=" mischarged"
  fi
  if [[ -n $fault ]]; then
    echo "sale $n ($moment):$fault; paid $paid, receipts [$(echo $receipts)], orders $orders; the driver said:" \
      "$(tr '\n' ';' <"$out")" >&2
  fi
}

check "fake backend listens" start_backend "$home/script.json"
check "the till is set up" "$driver" "$home" "$base" setup >/dev/null 2>>"$home/driver.log"
query "INSERT INTO printers (id, name, address, printer_type, is_default)
  VALUES ('p-receipt', 'Front counter', 'qb-raw', 'receipt', 1)"

moments=(before-place after-place held confirmed offline-capture offline-sync restored-edit)
while ((kills < target)); do
  moment=${moments[sales % ${#moments[@]}]}
  sales=$((sales + 1))
  out="$home/sale-$sales.lines"
  from=$(wc -l <"$log")
  receipts_from=$(query "SELECT COALESCE(MAX(rowid), 0) FROM receipt_jobs")
  check "sale $sales ($moment) finished" sale "$moment"
  tally "$sales" "$moment" "$from" "$receipts_from"
done

echo "window sale kill series: kills=$kills sales=$sales lost=$lost doubled=$doubled swallowed=$swallowed" \
  "mischarged=$mischarged"
check "no sale lost, doubled, swallowed or mischarged" test $((lost + doubled + swallowed + mischarged)) -eq 0
finish

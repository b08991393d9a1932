#!/usr/bin/env bash
# The window path's print objects in a private HOME: started without
# -headless, the program polls its printers, prints a receipt and a label
# left queued in the database through the private CUPS scheduler, and on "stop" ends its
# print tasks in order before the close routine. Needs CUPS_SERVER (set by
# tools/test.sh) to reach the sandbox scheduler with its qb-raw queue, and
# is skipped without it or with QB_SKIP_GUI=1.
set -uo pipefail
bin=${1:?usage: window_print_test.sh <quarn-brenk>}
source "$(dirname "$0")/harness.sh"
skip_without_window
if [[ -z "${CUPS_SERVER:-}" ]]; then
  echo "skipped: no private CUPS scheduler (CUPS_SERVER unset)"
  exit 77
fi
db="$data/brenk.db"


write_config

# A first headless run creates and migrates the database; it has no print objects.
"$bin" -headless 2>"$home/headless.log" &
headless=$!
check "headless run starts" wait_until logged "$home/headless.log" '"msg":"all modules started"'
"$bin" -stop-running >/dev/null
wait "$headless"
check "headless run keeps no print pipeline" bash -c "! grep -q 'printer status polling' '$home/headless.log'"

# A receipt printer and a label printer on the sandbox's discarding queues,
# one on a queue that does not exist, and a receipt and a label still queued
# from before.
sqlite3 "$db" "
INSERT INTO printers (id, name, address, printer_type, is_default) VALUES
  ('p-receipt', 'Front counter', 'qb-raw', 'receipt', 1),
  ('p-label', 'Shelf labels', 'qb-spare', 'label', 0),
  ('p-missing', 'Gone', 'qb-no-such-queue', 'label', 0);
INSERT INTO print_jobs (id, idempotency_key, printer_id, payload, label_spec) VALUES
  ('l-1', 'shelf-1', 'p-label', '{\"ProductName\":\"Tea\",\"Price\":\"2.00\"}',
   '{\"WidthMM\":60,\"HeightMM\":40,\"DPI\":203,\"Layout\":\"column\"}');
INSERT INTO receipt_jobs (id, idempotency_key, printer_id, payload, source) VALUES
  ('r-1', 'sale-1', 'p-receipt',
   '{\"store_name\":\"Smoke Test\",\"order_id\":\"S-1\",\"order_date\":\"2026-12-15T10:00:00Z\",\"currency_symbol\":\"\$\",\"line_items\":[{\"name\":\"Tea\",\"quantity\":\"1\",\"unit_price\":\"2.00\",\"total\":\"2.00\"}],\"total\":\"2.00\"}',
   'local');"

SDL_VIDEODRIVER=offscreen "$bin" 2>"$home/window.log" &
windowed=$!
check "window path starts polling" wait_until logged "$home/window.log" '"msg":"printer status polling started"'
check "the reachable printer is online" wait_until query_is "SELECT status FROM printers WHERE id='p-receipt'" online
check "the missing queue is offline with its error" wait_until query_is \
  "SELECT status, last_error <> '' FROM printers WHERE id='p-missing'" "offline|1"
check "the queued receipt reaches the scheduler" wait_until query_is \
  "SELECT status IN ('submitted', 'printed') FROM receipt_jobs WHERE id='r-1'" 1
check "the queued label reaches the scheduler" wait_until query_is \
  "SELECT status FROM print_jobs WHERE id='l-1'" printed

"$bin" -stop-running >/dev/null
wait "$windowed"
check "window path exit code 0" test $? -eq 0
order=$(grep -oE '"msg":"(cloud receipt handler stopped|receipt spooler stopped|print spooler stopped|printer status polling stopped|phase: OnClose — beginning shutdown)"' \
  "$home/window.log" | sed 's/"msg":"//; s/"$//' | paste -sd '|')
check "print tasks stop in order before the close routine" test "$order" = \
  "cloud receipt handler stopped|receipt spooler stopped|print spooler stopped|printer status polling stopped|phase: OnClose — beginning shutdown"

finish

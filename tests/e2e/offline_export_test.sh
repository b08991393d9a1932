#!/usr/bin/env bash
# The offline orders export read back by other programs: a queue seeded with
# awkward bodies and errors, and more sales than one export holds, exported
# into a download folder; python3's json and csv modules must give back every
# sale's members and fields as the database holds them.
set -u
driver=$1
source "$(dirname "$0")/harness.sh"
db="$home/brenk.db"
export XDG_DOWNLOAD_DIR="  $home/Downloads here  "
export TMPDIR="$home/tmp"
folder="$home/Downloads here/Quarn"

check "exports the newest sales" "$driver" "$db" 1000 >"$home/status.txt" 2>"$home/driver.log"
check "status names the count and folder" \
  test "$(cat "$home/status.txt")" = "Exported 1000 order(s) to $folder"
check "one JSON and one CSV file" test "$(find "$folder" -type f -name 'Quarn Offline Orders *.json' | wc -l)" = 1
check "files are 0644" test "$(stat -c %a "$folder"/*.json "$folder"/*.csv | sort -u)" = 644

check "both files read back as stored" python3 - "$db" "$folder" <<'PY'
import csv, decimal, glob, json, sqlite3, sys

db, folder = sys.argv[1], sys.argv[2]
rows = sqlite3.connect(db).execute(
    "SELECT local_ref, status, attempts, store_id, created_at, synced_order_number, last_error, payload "
    "FROM offline_orders ORDER BY created_at DESC, id DESC LIMIT 1000").fetchall()
with open(glob.glob(folder + "/*.json")[0], encoding="utf-8") as f:
    text = f.read()
with open(glob.glob(folder + "/*.csv")[0], encoding="utf-8", newline="") as f:
    lines = list(csv.reader(f))

def amount(payload):
    try:
        body = json.loads(payload)
    except ValueError:
        return ""
    methods = (body.get("payment") or {}).get("payment_methods") if isinstance(body, dict) else None
    if not methods:
        return ""
    total = decimal.Decimal(0)
    for method in methods:
        try:
            total += decimal.Decimal(str(method.get("amount")))
        except decimal.InvalidOperation:
            pass
    return str(total.quantize(decimal.Decimal("0.01"), rounding=decimal.ROUND_HALF_UP))

problems = []
def expect(what, got, want):
    if got != want:
        problems.append(f"{what}: got {got!r}, want {want!r}")

for unsafe in ("<", ">", "&", "\u2028", "\u2029"):
    expect(f"{unsafe!r} escaped", unsafe in text, False)
expect("no line end after the last bracket", text.endswith("]"), True)
# Objects as lists of pairs, so that member order counts; numbers as decimals, so that their digits do.
def parse(text):
    return json.loads(text, object_pairs_hook=list, parse_float=decimal.Decimal, parse_int=decimal.Decimal)

sales = parse(text)
expect("sales", len(sales), 1000)
expect("csv lines", len(lines), 1001)
expect("csv header", lines[0], ["local_ref", "created_at", "status", "amount", "synced_order_number", "last_error"])
for sale, line, row in zip(sales, lines[1:], rows):
    ref, status, attempts, store, created, number, error, payload = row
    created = created.replace(" ", "T") + "Z"
    want = [("local_ref", ref), ("status", status), ("attempts", attempts), ("store_id", store),
            ("created_at", created)]
    if number:
        want.append(("synced_order_number", number))
    if error:
        want.append(("last_error", error))
    try:
        want.append(("payload", parse(payload)))
    except ValueError:
        want.append(("payload", payload))  # a body that is not JSON, as its text
    expect(f"{ref} members in order", [key for key, _ in sale], [key for key, _ in want])
    expect(f"{ref} json", [(key, value) for key, value in sale], want)
    expect(f"{ref} csv", line, [ref, created, status, amount(payload), number or "", error or ""])
expect("long number kept", "12345678901234567890.125000" in text, True)
expect("quoted backslash-dot read back", any(line[5] == "\\." for line in lines), True)
for problem in problems[:20]:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

check "no temporary files left" \
  test -z "$(find "$folder" -type f ! -name 'Quarn Offline Orders *.json' ! -name 'Quarn Offline Orders *.csv')"
finish

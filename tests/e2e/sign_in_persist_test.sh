#!/usr/bin/env bash
# A development profile keeps the staff sign-in across restarts: sign in
# through the fake backend and identity provider, stop, start again and find
# the staff member still signed in, with no token in plain text on disk.
# Switched off by the environment, the next start finds nobody.
set -u
fake=$1
driver=$2
source "$(dirname "$0")/harness.sh"
export QUARN_BRENK_PROFILE=dev
unset QUARN_BRENK_PERSIST_AUTH

cat >"$home/script.json" <<'JSON'
{"routes": [
   {"method": "POST", "path": "/v1/public/auth/magic-link/request/", "replies": [{"status": 200, "json": {}}]},
   {"method": "POST", "path": "/v1/public/auth/magic-link/verify/",
    "replies": [{"status": 200, "json": {"custom_token": "custom-token-1"}}]},
   {"method": "POST", "path": "/v1/api/auth/sessions/",
    "replies": [{"status": 201, "json": {"session_token": "session-token-1", "id": "9", "app": "kiosk"}}]},
   {"method": "DELETE", "path": "/v1/api/auth/sessions/current/", "replies": [{"status": 204}]},
   {"method": "GET", "path": "/v1/api/users/permissions/7/", "replies": [{"status": 200, "json": {"permissions": []}}]}],
 "identity_provider": {"subject": "uid-e2e", "expires_in": 3600, "api_key": "e2e-key"}}
JSON
"$fake" --script "$home/script.json" --port-file "$home/port" --log "$home/requests.jsonl" &
check "fake backend listens" wait_until test -s "$home/port"
base="http://127.0.0.1:$(cat "$home/port")"
db="$home/brenk.db"

check "signs in" "$driver" sign-in "$base" "$db" 2>"$home/sign-in.log"
check "custom token exchanged" logged "$home/requests.jsonl" '"path":"/v1/accounts:signInWithCustomToken"'
check "session opened with the ID token" test "$(jq -r 'select(.path == "/v1/api/auth/sessions/" and .method == "POST")
  | .headers.Authorization | split(".") | length' "$home/requests.jsonl")" = 3
check "kept sign-in is not closed" test "$(grep -c '"method":"DELETE"' "$home/requests.jsonl")" -eq 0

stored=$(sqlite3 "$db" "SELECT value FROM settings WHERE key = 'dev_auth_session'")
check "sign-in kept in protected form" test "${stored#qbsec1:}" != "$stored"
id_token=$(jq -r 'select(.path == "/v1/api/auth/sessions/") | .headers.Authorization' "$home/requests.jsonl" | head -1)
for secret in "$id_token" fake-refresh-1 session-token-1; do
  check "no $secret in plain text" sh -c '! grep -rqaF -- "$1" "$2"' _ "$secret" "$home"/brenk.db*
done
check "key file is the user's alone" test "$(stat -c %a "$home"/.config/*/keys/kiosk-sign-in.key)" = 600

check "still signed in after a restart" test "$("$driver" status "$base" "$db" 2>"$home/status.log")" = \
  "authenticated=true email=ann@shop.co store=7"
check "restore names the flag" logged "$home/status.log" 'disable with -no-persist-auth or QUARN_BRENK_PERSIST_AUTH=0'
check "permissions loaded with the kept token" test "$(jq -r 'select(.path == "/v1/api/users/permissions/7/")
  | .headers.Authorization' "$home/requests.jsonl" | sort -u | wc -l)" -eq 1

check "switched off, nobody is signed in" test "$(QUARN_BRENK_PERSIST_AUTH=0 "$driver" status "$base" "$db" 2>/dev/null)" = \
  "authenticated=false email= store="
finish

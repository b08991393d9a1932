#!/usr/bin/env bash
# A private CUPS scheduler for the tests, never touching the system's one.
#
#   tools/cups-sandbox.sh start DIR   start a scheduler whose files all live in
#                                     DIR (created; must be empty) and print
#                                     the CUPS_SERVER value that reaches it
#   tools/cups-sandbox.sh env DIR     print shell "export" lines for it
#   tools/cups-sandbox.sh stop DIR    stop it and remove DIR
#   tools/cups-sandbox.sh pause DIR   stop the scheduler, keeping DIR (its jobs,
#                                     logs and address)
#   tools/cups-sandbox.sh resume DIR  start it again on the same address
#
# DIR may also be given as QB_CUPS_SANDBOX. The scheduler listens on a free
# loopback port and on DIR/cups.sock, needs no authentication (every
# operation is open to everyone, job names included) and allows file:
# devices. It starts with two raw queues that discard what they print:
# qb-raw (the default destination) and qb-spare. Tests create and remove
# queues of their own as they need them (lpadmin -p NAME -E -v file:///dev/null -m raw),
# and keep jobs waiting with cupsdisable and let them print with cupsenable.
#
# As root the scheduler runs its helper processes as "lp"; as any other user
# it runs as that user.
set -euo pipefail
# cupsd and lpadmin live in sbin, which other users' PATH often lacks.
export PATH="$PATH:/usr/sbin:/sbin"

usage() {
  echo "usage: $0 start|env|stop|pause|resume [DIR]" >&2
  exit 2
}

action=${1:-}
dir=${2:-${QB_CUPS_SANDBOX:-}}
[[ -n "$action" && -n "$dir" ]] || usage
[[ "$dir" == /* ]] || dir="$PWD/$dir"

server_file="$dir/server"

# A loopback port nobody answers on. The scheduler's own bind is the final
# check; start retries with another port when that fails.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  echo "cups-sandbox: no free port found" >&2
  return 1
}

write_config() {
  local port=$1 user group system_group
  if [[ $(id -u) -eq 0 ]]; then
    # The scheduler refuses to run its filters and backends as root.
    user=lp
    group=lp
    system_group=root
  else
    user=$(id -un)
    group=$(id -gn)
    system_group=$group
  fi
  cat >"$dir/etc/cups-files.conf" <<EOF
ServerRoot $dir/etc
StateDir $dir/state
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/spool/tmp
ServerBin /usr/lib/cups
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
FileDevice Yes
User $user
Group $group
SystemGroup $system_group
EOF
  cat >"$dir/etc/cupsd.conf" <<EOF
LogLevel warn
Listen 127.0.0.1:$port
Listen $dir/cups.sock
ServerName 127.0.0.1
ServerAlias *
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
PreserveJobHistory Yes
PreserveJobFiles No
MaxJobs 0
# A job whose document never comes (its sender killed between the job's
# creation and its document) is aborted after 20 s rather than a scheduler's
# usual 15 minutes, so that a test's queues empty within its wait.
MultipleOperationTimeout 20
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
DefaultPolicy default
EOF
}

# Waits until the scheduler answers on its port.
wait_ready() {
  local server=$1 pid=$2
  for _ in $(seq 100); do
    if CUPS_SERVER=$server lpstat -r >/dev/null 2>&1; then return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

add_queue() {
  local server=$1 name=$2
  # lpadmin warns that raw queues are deprecated; they still work.
  CUPS_SERVER=$server lpadmin -p "$name" -E -v file:///dev/null -m raw >/dev/null 2>&1 ||
    CUPS_SERVER=$server lpadmin -p "$name" -E -v file:///dev/null
}

start() {
  command -v cupsd >/dev/null || { echo "cups-sandbox: cupsd is missing; run tools/setup.sh" >&2; exit 1; }
  if [[ -e "$dir" && -n "$(ls -A "$dir")" ]]; then
    echo "cups-sandbox: $dir is not empty" >&2
    exit 1
  fi
  mkdir -p "$dir"
  # The scheduler's helpers (run as lp under root) must reach the spool below.
  chmod 0711 "$dir"
  mkdir -p "$dir/etc/ppd" "$dir/state" "$dir/cache" "$dir/spool/tmp" "$dir/log"
  local port server pid
  # AppArmor confines the installed scheduler to the system's own folders;
  # a copy of the program is not bound to that profile.
  if [[ "$(cat /sys/module/apparmor/parameters/enabled 2>/dev/null)" == Y ]]; then
    cp "$(command -v cupsd)" "$dir/cupsd"
  fi
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    server="127.0.0.1:$port"
    write_config "$port"
    run_daemon
    pid=$(cat "$dir/cupsd.pid")
    if wait_ready "$server" "$pid"; then
      if add_queue "$server" qb-raw && add_queue "$server" qb-spare &&
        CUPS_SERVER=$server lpadmin -d qb-raw; then
        echo "$server" >"$server_file"
        echo "$server"
        return 0
      fi
    fi
    # A scheduler that answered once may still drop the first requests on a
    # loaded machine: start it again on another port.
    stop_daemon
  done
  echo "cups-sandbox: the scheduler did not start; its log:" >&2
  cat "$dir/log/error_log" >&2 2>/dev/null || true
  exit 1
}

# Runs the scheduler of the configuration in DIR; its process ID is kept.
run_daemon() {
  local cupsd
  cupsd=$(command -v cupsd)
  [[ -x "$dir/cupsd" ]] && cupsd="$dir/cupsd"
  # In the foreground of its own session, so that its process ID is known
  # and it outlives this script without holding the caller's output open.
  setsid "$cupsd" -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
    </dev/null >>"$dir/log/cupsd.out" 2>&1 &
  echo "$!" >"$dir/cupsd.pid"
}

stop_daemon() {
  [[ -s "$dir/cupsd.pid" ]] || return 0
  local pid
  pid=$(cat "$dir/cupsd.pid")
  # Only the process this sandbox started: its pid file must name a cupsd
  # using this sandbox's configuration.
  if grep -qF -- "$dir/etc/cupsd.conf" "/proc/$pid/cmdline" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/cupsd.pid"
}

case "$action" in
  start) start ;;
  env)
    [[ -s "$server_file" ]] || { echo "cups-sandbox: no scheduler in $dir" >&2; exit 1; }
    printf 'export CUPS_SERVER=%q\nexport QB_CUPS_SANDBOX=%q\n' "$(cat "$server_file")" "$dir"
    ;;
  pause) stop_daemon ;;
  resume)
    [[ -s "$server_file" ]] || { echo "cups-sandbox: no scheduler in $dir" >&2; exit 1; }
    [[ -s "$dir/cupsd.pid" ]] && { echo "cups-sandbox: the scheduler in $dir runs" >&2; exit 1; }
    run_daemon
    wait_ready "$(cat "$server_file")" "$(cat "$dir/cupsd.pid")" ||
      { echo "cups-sandbox: the scheduler did not start again" >&2; exit 1; }
    ;;
  stop)
    [[ -d "$dir" ]] || exit 0
    stop_daemon
    rm -rf "$dir"
    ;;
  *) usage ;;
esac

# The standalone fake backend of a shell test on one port and one log: when
# stopped, its port is closed (a backend that is down); started again, on
# the same port with --resume, it keeps answering the keys it took. Source it
# after harness.sh, with `fake` set to the program and `log` to the log.
port=""
start_backend() {  # start_backend <script>: sets `backend` (its process) and `base`
  rm -f "$home/port"
  "$fake" --script "$1" --port-file "$home/port" --log "$log" --resume true ${port:+--port "$port"} &
  backend=$!
  wait_until test -s "$home/port" || return 1
  port=$(cat "$home/port")
  base="http://127.0.0.1:$port"
}
stop_backend() {
  kill "$backend"
  wait "$backend" 2>/dev/null
}

# Sourced by the tests that run `torv relay` beside `torv run` processes (after setting $torv):
# a work folder removed on exit, a random loopback port, and start_relay, which starts the relay
# on it (relay_pid) and gives it a moment to listen. Processes listed in $pids stop on exit.
work="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
port=$(( 20000 + RANDOM % 20000 ))

start_relay() {
  "$torv" relay --bind 127.0.0.1 --port "$port" --db "$work/relay.sqlite3" > "$work/relay.log" 2>&1 &
  relay_pid=$!
  pids+=("$relay_pid")
  sleep 0.5
}

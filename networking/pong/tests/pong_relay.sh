#!/usr/bin/env bash
# A Pong game across two `torv run` processes through `torv relay` on 127.0.0.1: both phones
# localize, the host places the field and starts, and both logs show the objects and a point.
set -euo pipefail
torv="$1"
src="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'kill "${relay_pid:-}" "${host_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
port=$(( 20000 + RANDOM % 20000 ))
"$torv" relay --bind 127.0.0.1 --port "$port" --db "$work/relay.sqlite3" > "$work/relay.log" 2>&1 &
relay_pid=$!
sleep 0.5
"$torv" run --scene Pong --relay "127.0.0.1:$port" --cache "$work/host-cache" --script "$src/relay_host.torvscript.in" > "$work/host.log" 2>&1 &
host_pid=$!
status=0
"$torv" run --scene Pong --relay "127.0.0.1:$port" --cache "$work/client-cache" --script "$src/relay_client.torvscript.in" > "$work/client.log" 2>&1 || status=$?
wait "$host_pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- host"; cat "$work/host.log"; echo "--- other phone"; cat "$work/client.log"
  exit 1
fi
grep -h "Point scored\|Creating game objects\|reached state Stable" "$work/host.log" "$work/client.log"
echo "pong_relay: passed"

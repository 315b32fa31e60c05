#!/usr/bin/env bash
# Two `torv run` processes colocalize through `torv relay` on 127.0.0.1: the host maps the shoe,
# the client localizes on it and sees the host's phone where the host stands in the room.
set -euo pipefail
torv="$1"
src="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'kill "${relay_pid:-}" "${host_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
port=$(( 20000 + RANDOM % 20000 ))

"$torv" relay --bind 127.0.0.1 --port "$port" --db "$work/relay.sqlite3" > "$work/relay.log" 2>&1 &
relay_pid=$!
sleep 0.5
"$torv" run --scene PeerSyncState --relay "127.0.0.1:$port" --cache "$work/host-cache" \
  --script "$src/shared_ar_host.torvscript.in" > "$work/host.log" 2>&1 &
host_pid=$!
status=0
"$torv" run --scene PeerSyncState --relay "127.0.0.1:$port" --cache "$work/client-cache" \
  --script "$src/shared_ar_client.torvscript.in" > "$work/client.log" 2>&1 || status=$?
wait "$host_pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- host"; grep -v "AR Preloading" "$work/host.log" | tail -40
  echo "--- client"; grep -v "AR Preloading" "$work/client.log" | tail -40
  exit 1
fi
echo "relay_shared_ar: passed"

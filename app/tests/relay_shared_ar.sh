#!/usr/bin/env bash
# Two `torv run` processes colocalize through `torv relay` on 127.0.0.1: the host maps the shoe,
# the client localizes on it and sees the host's phone where the host stands in the room.
set -euo pipefail
torv="$1"
src="$(cd "$(dirname "$0")" && pwd)"
source "$src/relay_support.sh"
start_relay
"$torv" run --scene PeerSyncState --relay "127.0.0.1:$port" --cache "$work/host-cache" \
  --script "$src/shared_ar_host.torvscript.in" > "$work/host.log" 2>&1 &
host_pid=$!
pids+=("$host_pid")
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

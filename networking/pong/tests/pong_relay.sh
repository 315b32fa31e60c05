#!/usr/bin/env bash
# A Pong game across two `torv run` processes through `torv relay` on 127.0.0.1: both phones
# localize, the host places the field and starts, and both logs show the objects and a point.
set -euo pipefail
torv="$1"
src="$(cd "$(dirname "$0")" && pwd)"
source "$src/../../../app/tests/relay_support.sh"
start_relay
"$torv" run --scene Pong --relay "127.0.0.1:$port" --cache "$work/host-cache" --script "$src/relay_host.torvscript.in" > "$work/host.log" 2>&1 &
host_pid=$!
pids+=("$host_pid")
status=0
"$torv" run --scene Pong --relay "127.0.0.1:$port" --cache "$work/client-cache" --script "$src/relay_client.torvscript.in" > "$work/client.log" 2>&1 || status=$?
wait "$host_pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- host"; cat "$work/host.log"; echo "--- other phone"; cat "$work/client.log"
  exit 1
fi
grep -h "Point scored\|Creating game objects\|reached state Stable" "$work/host.log" "$work/client.log"
echo "pong_relay: passed"

#!/usr/bin/env bash
# Two `torv run` processes share a session's key-value store through `torv relay` on 127.0.0.1;
# the relay is restarted between them, and the stored colour survives.
set -euo pipefail
torv="$1"
src="$(cd "$(dirname "$0")" && pwd)"
source "$src/relay_support.sh"

start_relay
"$torv" run --scene PersistentKeyValue --relay "127.0.0.1:$port" --script "$src/relay_store.torvscript.in"
kill "$relay_pid"; wait "$relay_pid" 2>/dev/null || true
start_relay
"$torv" run --scene PersistentKeyValue --relay "127.0.0.1:$port" --script "$src/relay_fetch.torvscript.in"
echo "relay_two_processes: passed"

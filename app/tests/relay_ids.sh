#!/usr/bin/env bash
# Runs through a relay draw their ids from the system: two `torv run --relay` processes generate
# different session ids, the same ones with the same --seed; a run without a relay repeats itself.
set -euo pipefail
torv="$1"
source "$(cd "$(dirname "$0")" && pwd)/relay_support.sh"
start_relay
printf 'frames 2\ntap "Generate"\nprint text "SessionIDField"\n' > "$work/ids.torvscript"

id_of() {  # the generated session id of one run with the given options
  "$torv" run --scene LowLevelNetworking --script "$work/ids.torvscript" "$@" | sed -n 's/^text SessionIDField: //p'
}
a=$(id_of --relay "127.0.0.1:$port")
b=$(id_of --relay "127.0.0.1:$port")
c=$(id_of --relay "127.0.0.1:$port" --seed 42)
d=$(id_of --relay "127.0.0.1:$port" --seed 42)
e=$(id_of)
f=$(id_of)
echo "relay: $a $b; relay --seed 42: $c $d; no relay: $e $f"
[ -n "$a" ] && [ -n "$c" ] && [ -n "$e" ] || { echo "relay_ids: a run printed no session id"; exit 1; }
[ "$a" != "$b" ] || { echo "relay_ids: two relay runs generated the same session id $a"; exit 1; }
[ "$c" = "$d" ] || { echo "relay_ids: --seed 42 gave $c and $d"; exit 1; }
[ "$e" = "$f" ] || { echo "relay_ids: runs without a relay differ: $e and $f"; exit 1; }
echo "relay_ids: passed"

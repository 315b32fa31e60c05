#!/usr/bin/env bash
# The localization scene localizes through a separate `torv vps` process on 127.0.0.1: the
# service builds the living room's maps, the scene sends its camera picture's features there,
# and the service's log shows the localization it computed.
set -euo pipefail
torv="$1"
work="$(mktemp -d)"
trap 'kill "${vps_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
port=$(( 20000 + RANDOM % 20000 ))

"$torv" vps --bind 127.0.0.1 --port "$port" > "$work/vps.log" 2>&1 &
vps_pid=$!
for _ in $(seq 1 120); do
  grep -q "listening on" "$work/vps.log" && break
  kill -0 "$vps_pid" 2>/dev/null || { cat "$work/vps.log"; exit 1; }
  sleep 0.25
done
grep -q "listening on http://127.0.0.1:$port" "$work/vps.log" || { cat "$work/vps.log"; exit 1; }

cat > "$work/localize.torvscript" <<SCRIPT
tap "Run AR"
camera pose -0.2 1.4 0.6 -4 27
tap "VpsServiceURLField"
type "http://127.0.0.1:$port"
tap "Localize"
wait real 6
expect log "localized against living_room_sofa"
expect log "Localization succeeded: living_room_sofa"
SCRIPT
"$torv" run --scene Localization --script "$work/localize.torvscript" > "$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
grep -q "localize living_room_sofa: localized" "$work/vps.log" || { cat "$work/vps.log"; exit 1; }
grep -q "attempt started: map living_room_sofa, service http://127.0.0.1:$port" "$work/run.log" || { cat "$work/run.log"; exit 1; }
echo "vps_out_of_process: passed"

#!/usr/bin/env bash
# Every scene's tour script in one shipped room: `torv tour --env ROOM` pictures every scene and
# fails when a scene's script does not hold there.
set -u
torv="$1"
room="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if ! "$torv" tour --env "$room" --out "$work/tour" > "$work/tour.log" 2>&1; then
  cat "$work/tour.log"
  grep -h -A3 "expectation failed\|Error\|error" "$work"/tour/*.log 2> /dev/null | head -40
  exit 1
fi
tail -1 "$work/tour.log"

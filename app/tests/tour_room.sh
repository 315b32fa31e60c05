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
# The image-detection tour must find both of its pictures in this room: its script has no log
# to expect, so the anchors are printed after each poster's view.
tours="$(cd "$(dirname "$0")/../tours" && pwd)"
sed 's/^wait 1$/wait 1\nprint anchors/' "$tours/ImageDetection.torvscript" > "$work/ImageDetection.torvscript"
"$torv" run --scene ImageDetection --env "$room" --script "$work/ImageDetection.torvscript" > "$work/images.log" 2>&1
for image in crowd byteBufferImage; do
  if ! grep -q "^anchor Image $image " "$work/images.log"; then
    echo "tour_room: ImageDetection in $room found no \"$image\" picture from the tour's view of it"
    exit 1
  fi
done
echo "tour_room: ImageDetection in $room found both pictures"

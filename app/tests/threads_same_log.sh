#!/usr/bin/env bash
# `torv run` prints the same output at any --threads: ImageDetection (the detector's pictures and
# OpenCV on the task pool) with its image anchors printed after each poster, and Meshing (the
# sensor capture's rays in bands on the pool) with its mesh log, each at 1 and at 4 threads.
set -euo pipefail
torv="$1"
tours="$(cd "$(dirname "$0")/../tours" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The image tour with the anchors printed after each of its two waits.
sed 's/^wait 1$/wait 1\nprint anchors/' "$tours/ImageDetection.torvscript" > "$work/ImageDetection.torvscript"
cp "$tours/Meshing.torvscript" "$work/Meshing.torvscript"
for scene in ImageDetection Meshing; do
  for threads in 1 4; do
    "$torv" run --scene "$scene" --script "$work/$scene.torvscript" --threads "$threads" > "$work/$scene.$threads.log"
  done
  if ! diff -u "$work/$scene.1.log" "$work/$scene.4.log"; then
    echo "threads_same_log: $scene printed differently at 1 and 4 threads"
    exit 1
  fi
done
images=$(grep -c '^anchor Image ' "$work/ImageDetection.1.log" || true)
meshes=$(grep -c 'Meshing\] Mesh v' "$work/Meshing.1.log" || true)
[ "$images" -ge 2 ] || { echo "threads_same_log: ImageDetection found $images image anchors, not 2 or more"; exit 1; }
[ "$meshes" -ge 5 ] || { echo "threads_same_log: Meshing logged $meshes mesh versions, not 5 or more"; exit 1; }
echo "threads_same_log: the same $images image anchors and $meshes mesh versions at 1 and 4 threads"

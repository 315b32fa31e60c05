#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, the prefix moved elsewhere, and the installed `torv`
# runs a scene from there: it finds its assets (the room, the reference images) and the tour's
# scripts beside itself, from any working folder, with no path of the build or the sources.
set -euo pipefail
cmake="$1"
build="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/first" > "$work/install.log"
for f in bin/torv share/torv/assets/environments/living_room/environment.json share/torv/assets/features/manifest.json \
  share/torv/tours/ImageDetection.torvscript share/doc/torv/README.md share/doc/torv/docs/architecture.md; do
  [ -e "$work/first/$f" ] || { echo "install_relocated: the install lacks $f"; cat "$work/install.log"; exit 1; }
done
mv "$work/first" "$work/moved"
torv="$work/moved/bin/torv"
sed 's/^wait 1$/wait 1\nprint anchors/' "$work/moved/share/torv/tours/ImageDetection.torvscript" > "$work/images.torvscript"
cd "$work"
env -u TORV_ASSETS_DIR -u TORV_SOURCE_DIR "$torv" run --scene ImageDetection --script images.torvscript > run.log 2>&1 ||
  { echo "install_relocated: the moved program's run failed:"; cat run.log; exit 1; }
anchors=$(grep -c '^anchor Image ' run.log || true)
[ "$anchors" -ge 2 ] || { echo "install_relocated: the moved program found $anchors image anchors:"; cat run.log; exit 1; }
# Without its data the program says where it looked.
mkdir -p "$work/bare/bin"
cp "$torv" "$work/bare/bin/torv"
code=0
env -u TORV_ASSETS_DIR "$work/bare/bin/torv" run --scene ImageDetection --frames 2 > bare.log 2>&1 || code=$?
[ "$code" = 2 ] || { echo "install_relocated: a program without its data exited with $code:"; cat bare.log; exit 1; }
grep -q "^torv: the program's data (share/torv/assets) is in no folder above $work/bare/bin" bare.log ||
  { echo "install_relocated: no clear error without the data:"; cat bare.log; exit 1; }
echo "install_relocated: the moved install ran ImageDetection and found $anchors image anchors"

#!/usr/bin/env bash
# An imported room runs the scenes: a small OBJ room (imported_room/room.obj) is exported to
# glTF 2.0 by an independent tool (assimp), imported with `torv env import`, and the hit tester,
# the gameboard and meshing run their scripts in it. Broken files must fail with exit code 2 and
# an error naming the file, leaving no output folder behind.
#   imported_room.sh TORV
set -uo pipefail
torv="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
command -v assimp > /dev/null || { echo "assimp is missing: run scripts/setup.sh"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

cp "$here/imported_room/room.obj" "$here/imported_room/room.mtl" "$here/imported_room/floor.png" "$work/"
cd "$work"
assimp export room.obj room.glb > assimp.log 2>&1 || { cat assimp.log; fail "assimp could not export room.glb"; }
assimp export room.obj room.gltf > assimp.log 2>&1 || { cat assimp.log; fail "assimp could not export room.gltf"; }

# expect_import CODE TEXT ARGS...: runs `torv env import ARGS` and checks its exit code and output.
expect_import() {
  local code="$1" text="$2"
  shift 2
  local out status
  out="$(timeout 60 "$torv" env import "$@" 2>&1)"
  status=$?
  if [ "$status" -ne "$code" ] || [[ "$out" != *"$text"* ]]; then
    fail "torv env import $* -> exit $status (expected $code with \"$text\"):"
    echo "$out" | tail -n 8
  fi
}

expect_import 0 '"Floor": ground, artificial_ground (node name "Floor")' room.glb --out glb-room
expect_import 0 'no semantic channel for "Lamp"' room.glb --out glb-room --force
expect_import 0 "floor: the largest surface facing up is at y = 0" room.gltf --out gltf-room
expect_import 2 "holds an earlier import; pass --force" room.glb --out glb-room

for script in hit_tester gameboard meshing; do
  scene="$(sed -n 's/^# scene //p' "$here/imported_room/$script.torvscript")"
  for room in glb-room gltf-room; do
    if ! out="$(timeout 120 "$torv" run --scene "$scene" --script "$here/imported_room/$script.torvscript" \
      --env "$room" 2>&1)"; then
      fail "$scene in $room:"
      echo "$out" | tail -n 8
    fi
  done
done

# Broken files.
head -c 1000 room.glb > cut.glb
expect_import 2 "cut.glb: truncated: its header says" cut.glb --out cut-room
printf 'glTX\002\000\000\000' | cat - room.glb > magic.glb
expect_import 2 "magic.glb: not a glTF file" magic.glb --out magic-room
mkdir -p nested && sed 's/"uri": *"room.bin"/"uri": "..\/room.bin"/' room.gltf > nested/escape.gltf
expect_import 2 'nested/escape.gltf: buffer 0: "../room.bin" lies outside the folder of the file' nested/escape.gltf \
  --out escape-room
cp room.gltf nested/lost.gltf
expect_import 2 "nested/lost.gltf: buffer 0: no such file" nested/lost.gltf --out lost-room
for room in cut-room magic-room escape-room lost-room; do
  [ -e "$room" ] && fail "a failed import left $room behind"
done
ls -a | grep -q importing && fail "a failed import left its staging folder behind"

[ "$failed" -eq 0 ] && echo "imported_room: passed"
exit "$failed"

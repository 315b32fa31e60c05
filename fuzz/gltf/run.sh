#!/usr/bin/env bash
# The glTF room reader (tinygltf and the checks around it) under libFuzzer, seeded with the
# importer's test room as assimp exports it (seeds/: GLB, and glTF text with its buffer).
source "$(dirname "$0")/../common.sh"
fuzz_build gltf_fuzzer "$here/gltf_fuzzer.cpp" "$root/arplatform/sim/gltf_room_reader.cpp" \
  "$root/arplatform/semantic_channels.cpp" "$root/engine/core/text_file.cpp" -- -DNDEBUG
mkdir -p "$out/files"
cp "$here/seeds/room.bin" "$root/app/tests/imported_room/floor.png" "$out/files/"
cp -n "$here"/seeds/room.glb "$here"/seeds/room.gltf "$out/corpus/"
fuzz_run gltf_fuzzer -dict="$here/gltf.dict" -max_len=32768 -rss_limit_mb=2048

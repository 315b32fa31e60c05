#!/usr/bin/env bash
# The environment loader (JSON, with its meshes and textures) under libFuzzer, seeded with the
# shipped rooms.
source "$(dirname "$0")/../common.sh"
fuzz_build environment_fuzzer "$here/environment_fuzzer.cpp" "$root/arplatform/sim/environment_loader.cpp" \
  "$root/arplatform/sim/obj_loader.cpp" "$root/arplatform/semantic_channels.cpp" "$root/engine/render/image_io.cpp" \
  "$root/engine/render/jpeg_reader.cpp" "$root/engine/core/log.cpp" "$root/engine/core/format.cpp" \
  "$root/engine/render/texture.cpp" "$root/engine/core/color.cpp" "$root/engine/core/mesh.cpp" \
  "$root/engine/core/quaternion.cpp" "$root/engine/core/text_file.cpp" \
  -- -I/usr/include/stb -DNDEBUG -DTORV_SOURCE_ROOT="\"$root\"" -ljpeg -ldeflate -lz
for room in "$root"/assets/environments/*/environment.json; do
  cp -n "$room" "$out/corpus/$(basename "$(dirname "$room")").json"
done
fuzz_run environment_fuzzer -dict="$here/environment.dict" -max_len=16384

#!/usr/bin/env bash
# The OBJ mesh parser under libFuzzer, seeded with the meshes in assets/.
source "$(dirname "$0")/../common.sh"
fuzz_build obj_fuzzer "$here/obj_fuzzer.cpp" "$root/arplatform/sim/obj_loader.cpp" "$root/engine/core/mesh.cpp" \
  "$root/engine/core/text_file.cpp"
find "$root/assets" -name '*.obj' -exec cp -n {} "$out/corpus/" \;
fuzz_run obj_fuzzer -dict="$here/obj.dict" -max_len=16384

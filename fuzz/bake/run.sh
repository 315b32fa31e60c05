#!/usr/bin/env bash
# The bake cache's entry decoder under libFuzzer (entries are files any process may have left
# damaged in the shared cache folder).
source "$(dirname "$0")/../common.sh"
fuzz_build bake_fuzzer "$here/bake_fuzzer.cpp" "$root/arplatform/sim/bake_codec.cpp" \
  "$root/engine/render/texture.cpp" "$root/engine/core/color.cpp" "$root/engine/core/mesh.cpp" -- -DNDEBUG
fuzz_run bake_fuzzer -max_len=65536

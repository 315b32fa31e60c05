#!/usr/bin/env bash
# The triangle BVH under libFuzzer: builds from arbitrary floats (NaN, infinities, values near
# the float range) and queries checked against their contracts; seeded with a few small scenes
# (seeds/, written by make_seeds.py, which also documents the input layout).
source "$(dirname "$0")/../common.sh"
fuzz_build triangle_bvh_fuzzer "$here/triangle_bvh_fuzzer.cpp" "$root/engine/geometry/triangle_bvh.cpp" \
  "$root/engine/geometry/triangle_bvh_build.cpp" "$root/engine/geometry/triangle_bvh_packet.cpp" -- -DNDEBUG
cp -n "$here"/seeds/* "$out/corpus/"
fuzz_run triangle_bvh_fuzzer -max_len=4096

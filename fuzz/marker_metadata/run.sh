#!/usr/bin/env bash
# Fuzzes the marker decoders (Base64 text, the metadata byte layout, the host's code geometry).
#   fuzz/marker_metadata/run.sh [SECONDS]     default 6
source "$(dirname "$0")/../common.sh"
fuzz_build marker_metadata_fuzzer "$here/marker_metadata_fuzzer.cpp" "$root/arplatform/markers/base64.cpp" \
  "$root/arplatform/markers/basic_metadata_serializer.cpp" "$root/arplatform/markers/marker_metadata.cpp" \
  "$root/arplatform/markers/marker_geometry.cpp" "$root/arplatform/net/text_util.cpp" \
  "$root/engine/core/matrix4x4.cpp" "$root/engine/core/quaternion.cpp"
MARKER_FUZZ_SEEDS="$out/corpus" fuzz_run marker_metadata_fuzzer

#!/usr/bin/env bash
# Fuzzes the positioning service's request, reply and refusal decoders and the map-file decoder.
#   fuzz/vps/run.sh [SECONDS]      default 6; FUZZ_OUT=DIR for the binary, corpus and findings
source "$(dirname "$0")/../common.sh"
fuzz_build vps_fuzzer "$here/vps_fuzzer.cpp" "$root/arplatform/localization/vps_protocol.cpp" \
  "$root/arplatform/localization/vps_map.cpp" "$root/arplatform/localization/vps_index.cpp" \
  "$root/arplatform/markers/base64.cpp" "$root/arplatform/net/text_util.cpp"
VPS_FUZZ_SEEDS="$out/corpus" fuzz_run vps_fuzzer -dict="$here/vps.dict" -max_len=8192

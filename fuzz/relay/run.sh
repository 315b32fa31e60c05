#!/usr/bin/env bash
# Builds the relay frame decoder fuzzer with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time; a crash or a failed check exits
# non-zero and leaves the input as crash-* in the output directory.
#   fuzz/relay/run.sh [SECONDS]          default 20
#   FUZZ_OUT=DIR   where the binary, corpus and findings go (default build-fuzz-relay/)
#   CXX=clang++-14 the compiler (default: clang++)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-20}"
out="${FUZZ_OUT:-$root/build-fuzz-relay}"
cxx="${CXX:-clang++}"
mkdir -p "$out/corpus"

"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" \
  "$here/relay_frame_fuzzer.cpp" \
  "$root/arplatform/net/frame_codec.cpp" "$root/arplatform/net/protocol.cpp" \
  "$root/engine/core/guid.cpp" "$root/engine/core/random.cpp" \
  -o "$out/relay_frame_fuzzer"

cd "$out"
RELAY_FUZZ_SEEDS="$out/corpus" ./relay_frame_fuzzer -max_total_time="$seconds" -dict="$here/relay.dict" \
  -print_final_stats=1 corpus

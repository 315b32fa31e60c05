#!/usr/bin/env bash
# Builds the replication record decoder fuzzer and runs it for a bounded time (see fuzz/README.md).
#   fuzz/replication/run.sh [SECONDS]
source "$(dirname "$0")/../common.sh"
fuzz_build replication_fuzzer "$here/replication_fuzzer.cpp" "$root/arplatform/net/replication_codec.cpp" \
  "$root/arplatform/net/peer.cpp" "$root/arplatform/net/text_util.cpp" "$root/engine/core/guid.cpp" \
  "$root/engine/core/random.cpp"
REPLICATION_FUZZ_SEEDS="$out/corpus" fuzz_run replication_fuzzer

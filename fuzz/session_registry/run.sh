#!/usr/bin/env bash
# The relay's session rules (session_registry.cpp) under libFuzzer, fed whole request sequences
# from several connections; see the harness for the rules it checks.
source "$(dirname "$0")/../common.sh"
net="$root/arplatform/net"
fuzz_build session_registry_fuzzer "$here/session_registry_fuzzer.cpp" "$net/session_registry.cpp" \
  "$net/key_value_store.cpp" "$net/frame_codec.cpp" "$net/protocol.cpp" "$net/text_util.cpp" "$net/log_limiter.cpp" \
  "$net/peer.cpp" "$net/channel.cpp" "$root/engine/core/log.cpp" "$root/engine/core/guid.cpp" \
  "$root/engine/core/random.cpp" -- -lsqlite3
# A seed that joins two connections to one session, sends, stores and leaves.
printf '\x09\x00\x00\x11\x00\x00\x0b\x00\x02\x01\x01\x01\x02\x03hi\x0d\x00\x01\x02\x0a\x12\x00\x06\x00' > "$out/corpus/seed-session"
fuzz_run session_registry_fuzzer -max_len=2048

#!/usr/bin/env bash
# The relay's stored-values file (key_value_store.cpp) under libFuzzer: crafted SQLite files,
# opened and loaded as the relay does at start and at each join; see the harness for the checks.
source "$(dirname "$0")/../common.sh"
net="$root/arplatform/net"
fuzz_build relay_store_fuzzer "$here/relay_store_fuzzer.cpp" "$net/key_value_store.cpp" "$net/frame_codec.cpp" \
  "$net/protocol.cpp" "$net/text_util.cpp" "$net/peer.cpp" "$net/channel.cpp" "$root/engine/core/guid.cpp" \
  "$root/engine/core/random.cpp" -- -lsqlite3
# Seeds: the relay's own layout with one good row, and one with a key past the limit.
printf '\x00\x00\x04ROOM\x01\x01k\x00\x02hi' > "$out/corpus/seed-good"
printf '\x00\x00\x04ROOM\x01\x0cKKKKKKKKKKKK\x05\x03' > "$out/corpus/seed-long-key"
fuzz_run relay_store_fuzzer -max_len=1024

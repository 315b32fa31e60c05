#!/usr/bin/env bash
# Fuzzes shared AR's message decoders (state, pose, map).
source "$(dirname "$0")/../common.sh"
fuzz_build shared_ar_message_fuzzer "$here/shared_ar_message_fuzzer.cpp" \
  "$root/arplatform/sharedar/shared_ar_messages.cpp" "$root/arplatform/sharedar/rigid_alignment.cpp" \
  "$root/arplatform/sharedar/peer_state.cpp" "$root/arplatform/net/peer.cpp" \
  "$root/engine/core/matrix4x4.cpp" "$root/engine/core/quaternion.cpp" \
  "$root/engine/core/guid.cpp" "$root/engine/core/random.cpp"
fuzz_run shared_ar_message_fuzzer

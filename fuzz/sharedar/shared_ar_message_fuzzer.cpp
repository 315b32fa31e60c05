// libFuzzer target for shared AR's state, pose and map decoders. The first byte picks the decoder,
// the rest is the message; every message of SharedARMessageTypes is also decoded through its
// description, and what decodes, written and read again, is a fixed point. Any input must decode or be refused with a
// reason; a decoded pose is rigid and finite, a decoded map has 1 to 1024 finite points. Re-encoding what was decoded
// gives the same bytes (a pose: bytes that decode again, its rotation being normalised on the way).
#include <algorithm>
#include <cstdlib>
#include <span>
#include <type_traits>

#include "arplatform/sharedar/rigid_alignment.h"
#include "arplatform/sharedar/shared_ar_messages.h"

using namespace arplatform;

namespace {

template <typename Message>
void CheckDescribed(std::span<const uint8_t> bytes) {
  Message m;
  std::string error;
  if (!DecodeSharedARMessage(bytes, m, error)) {
    if (error.empty()) std::abort();
    return;
  }
  const auto once = EncodeSharedARMessage(m);
  Message again;
  if (!DecodeSharedARMessage(once, again, error)) std::abort();
  // A pose's rotation is normalised as it is read, so writing it again may move its last bits;
  // every other message is a fixed point of writing and reading.
  if constexpr (!std::is_same_v<Message, SharedARPoseMessage>) {
    if (EncodeSharedARMessage(again) != once) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  std::string error;
  bool ok = false;
  switch (data[0] % 3) {
    case 0: {
      net::Peer subject;
      PeerState state;
      ok = DecodeStateMessage(bytes, subject, state, error);
      if (ok && static_cast<int>(state) >= kPeerStateCount) std::abort();
      if (ok && !std::ranges::equal(EncodeStateMessage(subject, state), bytes)) std::abort();
      break;
    }
    case 1: {
      engine::Matrix4x4 pose;
      ok = DecodePoseMessage(bytes, pose, error);
      if (ok && !IsRigidPose(pose, 1e-2f)) std::abort();
      engine::Matrix4x4 again;
      if (ok && !DecodePoseMessage(EncodePoseMessage(pose), again, error)) std::abort();
      break;
    }
    default: {
      SharedARMap map;
      ok = DecodeMapMessage(bytes, map, error);
      if (ok && (map.points.empty() || map.points.size() > kSharedARMaxMapPoints)) std::abort();
      if (ok)
        for (const MapPoint& p : map.points)
          if (!p.position.IsFinite()) std::abort();
      if (ok && !std::ranges::equal(EncodeMapMessage(map), bytes)) std::abort();
      break;
    }
  }
  if (!ok && error.empty()) std::abort();  // a refusal must say why
  std::apply([&](auto... m) { (CheckDescribed<decltype(m)>(bytes), ...); }, SharedARMessageTypes{});
  return 0;
}

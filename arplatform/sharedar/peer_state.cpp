/*
 * Converts peer states to their printable names and back through one table indexed by the
 * enumerator's value, so the table must keep the enum's order.
 */
#include "arplatform/sharedar/peer_state.h"

namespace arplatform {

namespace {
constexpr const char* kNames[kPeerStateCount] = {
    "Unknown", "Initializing", "WaitingForLocalizationData", "Localizing", "Stabilizing", "Stable", "Limited", "Failed",
};
}

const char* ToString(PeerState state) {
  auto i = static_cast<size_t>(state);
  // A value of 8 or more, which a cast can produce, reads as Unknown.
  return i < kPeerStateCount ? kNames[i] : "Unknown";
}

std::optional<PeerState> ParsePeerState(std::string_view name) {
  for (int i = 0; i < kPeerStateCount; ++i)
    if (name == kNames[i]) return static_cast<PeerState>(i);
  return std::nullopt;
}

}  // namespace arplatform

// How far a device of a shared-AR session has come in joining the shared space, in the order a
// device goes through them (see docs/shared-ar.md for what moves a device from one to the next):
//   Unknown                      not connected yet
//   Initializing                 connected; tracking is starting
//   WaitingForLocalizationData   host: mapping the feature-rich object; client: waiting for the host's map
//   Localizing                   client: matching what it sees against the host's map
//   Stabilizing                  aligned; confirming the alignment
//   Stable                       the device's session space is the shared space
//   Limited                      tracking is poor (moving or turning too fast); back once it settles
//   Failed                       gave up; leave and join again
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace arplatform {

enum class PeerState : uint8_t {
  Unknown,
  Initializing,
  WaitingForLocalizationData,
  Localizing,
  Stabilizing,
  Stable,
  Limited,
  Failed,
};

inline constexpr int kPeerStateCount = 8;

// The printable name: the enumerator's name ("WaitingForLocalizationData").
const char* ToString(PeerState state);
// The state of a printable name (exact, case-sensitive), or nullopt.
std::optional<PeerState> ParsePeerState(std::string_view name);

}  // namespace arplatform

// The four delivery channels of a networking session and their printable names.
//
//   UnreliableUnordered  may drop, duplicate and reorder; lowest latency.
//   UnreliableOrdered    may drop; a message older than one already delivered from the same
//                        sender is discarded, so what arrives arrives in order, at most once.
//   ReliableUnordered    every message arrives exactly once; order between messages may differ.
//   ReliableOrdered      every message arrives exactly once, in the order it was sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace arplatform::net {

enum class Channel : uint8_t {
  UnreliableUnordered = 0,
  UnreliableOrdered = 1,
  ReliableUnordered = 2,
  ReliableOrdered = 3,
};

inline constexpr int kChannelCount = 4;

// "UnreliableUnordered", "UnreliableOrdered", "ReliableUnordered", "ReliableOrdered".
const char* ChannelName(Channel channel);
// The channel whose printable name is `name`; nullopt for any other text.
std::optional<Channel> ParseChannel(std::string_view name);
inline bool IsReliable(Channel channel) {
  return channel == Channel::ReliableUnordered || channel == Channel::ReliableOrdered;
}

}  // namespace arplatform::net

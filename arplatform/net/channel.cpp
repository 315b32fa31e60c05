/*
 * Converts channels to printable names and back, using one switch for both directions so that they
 * cannot drift apart.
 */
#include "arplatform/net/channel.h"

namespace arplatform::net {

const char* ChannelName(Channel channel) {
  switch (channel) {
    case Channel::UnreliableUnordered:
      return "UnreliableUnordered";
    case Channel::UnreliableOrdered:
      return "UnreliableOrdered";
    case Channel::ReliableUnordered:
      return "ReliableUnordered";
    case Channel::ReliableOrdered:
      return "ReliableOrdered";
  }
  // Reached only by a value outside the enumerators; ParseChannel does not accept this text.
  return "UnknownChannel";
}

std::optional<Channel> ParseChannel(std::string_view name) {
  for (int i = 0; i < kChannelCount; ++i) {
    auto channel = static_cast<Channel>(i);
    if (name == ChannelName(channel)) return channel;
  }
  return std::nullopt;
}

}  // namespace arplatform::net

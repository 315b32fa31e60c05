// Arguments of the networking session's events. References passed to handlers are valid for the
// duration of the call; copy what you keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arplatform/net/channel.h"
#include "arplatform/net/peer.h"

namespace arplatform::net {

struct ConnectedArgs {
  Peer self;  // this device's peer in the session
  Peer host;  // equal to `self` when this device is the host
};

struct PeerDataReceivedArgs {
  Peer peer;  // the sender, as stamped by the backend (never chosen by the sender)
  uint32_t tag = 0;
  Channel channel = Channel::ReliableOrdered;
  std::vector<uint8_t> data;
};

struct KeyValueUpdatedArgs {
  std::string key;
  std::vector<uint8_t> value;
};

}  // namespace arplatform::net

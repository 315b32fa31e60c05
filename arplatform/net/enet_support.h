// Shared ENet plumbing of the relay link: library start-up, the channel layout and sending a
// frame. Channel layout of every relay link (3 ENet channels):
//   0  reliable: session control, ReliableOrdered and ReliableUnordered data (in order, so a
//      peer's join always precedes its reliable messages)
//   1  unreliable sequenced: UnreliableOrdered data (ENet drops late packets)
//   2  unreliable unsequenced: UnreliableUnordered data
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <span>
#include <string>

#include "arplatform/net/channel.h"

namespace arplatform::net {

inline constexpr size_t kEnetChannelCount = 3;
// The largest frame either side accepts from ENet; larger ones are never sent.
inline constexpr size_t kMaxFrameBytes = 4 * 1024 * 1024;

// Idempotent and thread-safe; false when ENet cannot start.
bool EnsureEnetInitialized();

// Sends one frame on the ENet channel that carries `channel` (session control: ReliableOrdered).
// With `queuedBytes`, the frame's size is added to it and taken off again when ENet lets the frame
// go (acknowledged, sent unreliably, or dropped with the peer); the counter must outlive the peer.
bool SendFrame(ENetPeer* peer, Channel channel, std::span<const uint8_t> frame, size_t* queuedBytes = nullptr);

// "1.2.3.4:5678".
std::string DescribeAddress(const ENetAddress& address);

}  // namespace arplatform::net

// Shared ENet plumbing of the relay link: library start-up, the channel layout and sending a
// frame. Channel layout of every relay link (3 ENet channels):
//   0  reliable: session control, ReliableOrdered and ReliableUnordered data (in order, so a
//      peer's join always precedes its reliable messages)
//   1  unreliable sequenced: UnreliableOrdered data (ENet drops late packets)
//   2  unreliable unsequenced: UnreliableUnordered data
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "arplatform/net/channel.h"
#include "arplatform/net/frame_codec.h"

namespace arplatform::net {

inline constexpr size_t kEnetChannelCount = 3;

// Idempotent and thread-safe; false when ENet cannot start.
bool EnsureEnetInitialized();

// What ENet holds of the frames sent through SendFrame: counted when queued, taken off when ENet
// lets a frame go (acknowledged, sent unreliably, or dropped with the peer). A tally may feed a
// `total` tally too (one per connection, one for the whole host).
struct EnetTally {
  size_t bytes = 0;
  size_t frames = 0;
  EnetTally* total = nullptr;
};

// Sends one frame on the ENet channel that carries `channel` (session control: ReliableOrdered).
// With `tally`, the frame is counted there until ENet lets it go; the tally must outlive the peer.
bool SendFrame(ENetPeer* peer, Channel channel, std::span<const uint8_t> frame, EnetTally* tally = nullptr);

// One frame for several peers: each peer's ENet packet points into it rather than holding a copy
// of its own, and it frees itself once ENet lets the last of them go. Make it for at most `peers`
// sends, Send to each, then Release the maker's hold.
class SharedFrame {
 public:
  static SharedFrame* Make(std::vector<uint8_t> bytes, size_t peers);
  // As SendFrame with a tally; false (and nothing sent) when ENet refuses or `peers` were sent.
  bool Send(ENetPeer* peer, Channel channel, EnetTally& tally);
  void Release();
  std::span<const uint8_t> bytes() const { return _bytes; }

 private:
  struct Hold {
    EnetTally* tally;
    SharedFrame* frame;
  };
  SharedFrame(std::vector<uint8_t> bytes, size_t peers);
  static void Released(ENetPacket* packet);
  std::vector<uint8_t> _bytes;
  std::unique_ptr<Hold[]> _holds;  // one per packet; packets point at theirs
  size_t _capacity = 0, _sent = 0;
  size_t _held = 1;  // packets ENet holds, and the maker until Release
};

// ENet doubles a reliable command's retransmission time-out after every loss without bound, so
// on a lossy link a few unlucky losses stretch retransmissions to minutes and the link times out
// with messages still queued. This caps the time-out of every command waiting for its
// acknowledgement; call it before servicing the host. The link time-out (enet_peer_timeout)
// then alone decides when a silent peer is given up.
void CapRetransmitTimeout(ENetPeer* peer, uint32_t maxMs);
// The retransmission cap both ends of a relay link use.
inline constexpr uint32_t kMaxRetransmitMs = 1000;

// "1.2.3.4:5678".
std::string DescribeAddress(const ENetAddress& address);

}  // namespace arplatform::net

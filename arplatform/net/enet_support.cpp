/*
 * Starts ENet once per process, maps delivery channels to ENet channels and flags, and sends
 * frames either as copies or as packets sharing one buffer. Both ways go through SendCounted,
 * which adds a queued packet to a chain of tallies and installs a free callback that later
 * subtracts the same amounts. For a SharedFrame the callback also drops one hold, and the last
 * hold deletes the frame.
 */
#include "arplatform/net/enet_support.h"

#include <mutex>
#include <utility>

namespace arplatform::net {

bool EnsureEnetInitialized() {
  // The first outcome is kept for the life of the process, so a failed start is not retried.
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = enet_initialize() == 0; });
  return ok;
}

namespace {

void Uncount(EnetTally* tally, const ENetPacket* packet) {
  // Walks the chain SendCounted walked: a 100-byte packet takes 100 bytes and one frame off each
  // tally. The `total` links must therefore stay unchanged while packets are queued.
  for (; tally != nullptr; tally = tally->total) {
    tally->bytes -= packet->dataLength;
    --tally->frames;
  }
}

void ReleaseQueued(ENetPacket* packet) { Uncount(static_cast<EnetTally*>(packet->userData), packet); }

// The ENet channel and packet flags that carry `channel`.
std::pair<uint8_t, uint32_t> EnetChannelOf(Channel channel) {
  if (channel == Channel::UnreliableOrdered) return {1, 0};
  if (channel == Channel::UnreliableUnordered) return {2, ENET_PACKET_FLAG_UNSEQUENCED};
  return {0, ENET_PACKET_FLAG_RELIABLE};
}

// Sends `packet` (destroying it when ENet refuses it); once sent, counts it in `tally` and sets
// the free callback that takes it off again.
bool SendCounted(ENetPeer* peer, uint8_t enetChannel, ENetPacket* packet, EnetTally* tally, void* userData,
                 ENetPacketFreeCallback release) {
  if (enet_peer_send(peer, enetChannel, packet) != 0) {
    // The free callback is not set yet, so destroying a refused packet touches neither the tallies
    // nor a SharedFrame's holds.
    enet_packet_destroy(packet);
    return false;
  }
  if (tally == nullptr) return true;
  // ENet frees the packet no earlier than the next service call, so setting the hook now is safe.
  for (EnetTally* t = tally; t != nullptr; t = t->total) {
    t->bytes += packet->dataLength;
    ++t->frames;
  }
  packet->userData = userData;
  packet->freeCallback = release;
  return true;
}

}  // namespace

bool SendFrame(ENetPeer* peer, Channel channel, std::span<const uint8_t> frame, EnetTally* tally) {
  const auto [enetChannel, flags] = EnetChannelOf(channel);
  ENetPacket* packet = enet_packet_create(frame.data(), frame.size(), flags);
  if (packet == nullptr) return false;
  return SendCounted(peer, enetChannel, packet, tally, tally, ReleaseQueued);
}

SharedFrame::SharedFrame(std::vector<uint8_t> bytes, size_t peers)
    : _bytes(std::move(bytes)), _holds(std::make_unique<Hold[]>(peers)), _capacity(peers) {}

SharedFrame* SharedFrame::Make(std::vector<uint8_t> bytes, size_t peers) {
  return new SharedFrame(std::move(bytes), peers);
}

bool SharedFrame::Send(ENetPeer* peer, Channel channel, EnetTally& tally) {
  // Holds are not reused after their packets are freed, so the capacity limits successful sends
  // over the frame's whole life, not those in flight.
  if (_sent == _capacity) return false;
  const auto [enetChannel, flags] = EnetChannelOf(channel);
  // With NO_ALLOCATE the packet points into _bytes, so the buffer must stay unchanged until ENet
  // has freed every packet.
  ENetPacket* packet = enet_packet_create(_bytes.data(), _bytes.size(), flags | ENET_PACKET_FLAG_NO_ALLOCATE);
  if (packet == nullptr) return false;
  Hold& hold = _holds[_sent];
  hold = {&tally, this};
  if (!SendCounted(peer, enetChannel, packet, &tally, &hold, Released)) return false;
  ++_sent;
  ++_held;
  return true;
}

void SharedFrame::Released(ENetPacket* packet) {
  const Hold& hold = *static_cast<const Hold*>(packet->userData);
  Uncount(hold.tally, packet);
  hold.frame->Release();
}

void SharedFrame::Release() {
  // After sends to 3 peers _held is 4; the maker's Release leaves 3 and the third freed packet
  // reaches 0. The count is not atomic, so all releases belong on one thread.
  if (--_held == 0) delete this;
}

void CapRetransmitTimeout(ENetPeer* peer, uint32_t maxMs) {
  if (peer == nullptr) return;
  for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands);
       it != enet_list_end(&peer->sentReliableCommands); it = enet_list_next(it)) {
    // The cast works because ENet's list node is the first member of the command.
    auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
    if (command->roundTripTimeout > maxMs) command->roundTripTimeout = maxMs;
  }
}

std::string DescribeAddress(const ENetAddress& address) {
  char ip[64] = "?";
  enet_address_get_host_ip(&address, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(address.port);
}

}  // namespace arplatform::net

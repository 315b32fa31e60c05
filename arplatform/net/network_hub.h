// The in-process session backend: devices of one process (several phones in one window, tests,
// mock players) join sessions through one shared hub. Create it once, hand the same shared_ptr
// to every device's NetworkingService; nothing is process-global, so two hubs never meet.
//
// Requests are applied at once under the hub's lock; what they cause reaches each receiving
// device on its next Pump, on that device's thread. The hub may be shared by devices pumped on
// different threads. Endpoints keep the hub alive; a device that goes away leaves its sessions.
//
// Impairments (tests): seeded loss, duplication and hold-back on the unreliable channels, and
// hold-back alone on ReliableUnordered. ReliableOrdered and session control are never impaired,
// and session control keeps its order with the reliable messages queued before it.
// A held-back message arrives 1 to maxDelayFrames receiving frames late, so later ones overtake
// it. The same seed and the same sequence of calls give the same deliveries.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "arplatform/net/key_value_store.h"
#include "arplatform/net/session_registry.h"
#include "arplatform/net/transport.h"
#include "engine/core/random.h"

namespace arplatform::net {

struct HubImpairments {
  uint64_t seed = 1;
  double lossRate = 0.0;       // unreliable channels: chance that a delivery is dropped
  double duplicateRate = 0.0;  // unreliable channels: chance that a delivery arrives twice
  double reorderRate = 0.0;    // unreliable channels and ReliableUnordered: chance of hold-back
  int maxDelayFrames = 2;      // hold-back length, 1 to this many frames
};

struct HubOptions {
  Limits limits;
  uint64_t seed = 0x4855u;                // peer identifiers are drawn from this seed
  std::string databasePath = ":memory:";  // a file keeps the values across hub lifetimes
  HubImpairments impairments;             // all rates 0: perfect delivery
};

class NetworkHub : public std::enable_shared_from_this<NetworkHub> {
 public:
  // Throws std::runtime_error naming the file when the database cannot be opened.
  static std::shared_ptr<NetworkHub> Create(HubOptions options = {});
  NetworkHub(const NetworkHub&) = delete;
  NetworkHub& operator=(const NetworkHub&) = delete;

  // A new endpoint for one device; pass it to NetworkingService or use it directly.
  std::unique_ptr<Transport> Connect();
  void SetImpairments(const HubImpairments& impairments);
  size_t SessionCount() const;

 private:
  class Endpoint;
  struct Pending {
    uint64_t dueFrame;
    uint64_t order;
    ServerMessage message;
  };
  struct Inbox {
    uint64_t frame = 0;
    uint64_t reliableDue = 0;  // the latest frame a queued reliable message is due in
    std::vector<Pending> pending;
  };

  explicit NetworkHub(HubOptions options);
  void Submit(uint64_t connection, ClientMessage message);
  void Poll(uint64_t connection, std::vector<ServerMessage>& out);
  void Disconnect(uint64_t connection);
  void Deliver(uint64_t connection, ServerMessage message);

  mutable std::mutex _mutex;
  HubOptions _options;
  std::unique_ptr<KeyValueStore> _store;
  std::unique_ptr<SessionRegistry> _registry;
  engine::Random _impairmentRandom;
  std::unordered_map<uint64_t, Inbox> _inboxes;
  uint64_t _nextConnection = 1;
  uint64_t _nextOrder = 0;
};

}  // namespace arplatform::net

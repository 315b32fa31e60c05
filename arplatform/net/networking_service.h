// The networking context of one device: makes networking session objects, tells subscribers
// that a session object was created, and carries their traffic over one transport (the
// in-process hub or the relay). One per device (Application); nothing is shared between devices
// but a hub that the caller passes to each.
//
//   auto hub = NetworkHub::Create();                  // shared by the devices of this process
//   NetworkingService service(hub);                   // or NetworkingService(RelayClientOptions{...})
//   auto sub = service.SubscribeNetworkingCreated([](const std::shared_ptr<NetworkingSession>& s) {...});
//   auto networking = service.Create();
//   ... once per frame, on the device's main thread, in the "pump platform events" step:
//   service.Pump();
//
// Every notification (session created, connected, peers, data, values, disconnected, connection
// failed, deinitialized) is raised from inside Pump and nowhere else, in the order things
// happened, with one exception: SubscribeNetworkingCreated tells the new subscriber at once, in
// the call, of every session object that has already been announced and not released. Events
// caused by handlers during a Pump are raised by the next Pump. An exception thrown by a handler
// is logged as an exception line and the pump goes on with the next event.
// Main-thread only; Pump is not re-entrant, and a handler must not destroy the service.
// Destroying the service leaves every session quietly (no events) and makes the session objects
// still held elsewhere inert.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "arplatform/net/enet_transport.h"
#include "arplatform/net/network_hub.h"
#include "arplatform/net/networking_session.h"
#include "arplatform/net/transport.h"
#include "engine/core/event.h"
#include "engine/core/log.h"

namespace arplatform::net {

class NetworkingService {
 public:
  using CreatedHandler = std::function<void(const std::shared_ptr<NetworkingSession>&)>;

  // Sessions go through the in-process hub. `log` receives the service's lines; null means
  // engine::Log::Current() at the time of writing.
  explicit NetworkingService(std::shared_ptr<NetworkHub> hub, engine::Log* log = nullptr);
  // Sessions go through the relay; the link opens at the first Join.
  explicit NetworkingService(const RelayClientOptions& relay, engine::Log* log = nullptr);
  NetworkingService(std::unique_ptr<Transport> transport, engine::Log* log);
  ~NetworkingService();
  NetworkingService(const NetworkingService&) = delete;
  NetworkingService& operator=(const NetworkingService&) = delete;

  // A new session object, announced to subscribers on the next Pump.
  std::shared_ptr<NetworkingSession> Create();
  [[nodiscard]] engine::Subscription SubscribeNetworkingCreated(CreatedHandler handler);

  // Polls the transport and raises every pending notification. Once per frame.
  void Pump();
  // Releases every session object and raises their last events now, for an orderly teardown.
  void Shutdown();

  // The version text of the backend ("Connected to ARBE [...]"); a relay's is known once its
  // link is up, so by the time Connected is raised.
  std::string ArBackendVersion() const { return _transport->BackendVersion(); }
  // Session objects made and not released, in creation order.
  const std::vector<std::shared_ptr<NetworkingSession>>& Sessions() const { return _sessions; }
  engine::Log& log() const { return _log != nullptr ? *_log : engine::Log::Current(); }

 private:
  friend class NetworkingSession;
  struct Item {
    enum class Kind { Announce, Message, Disconnected, Deinitialized };
    Kind kind;
    std::shared_ptr<NetworkingSession> session;  // Announce, Disconnected, Deinitialized
    ServerMessage message;                       // Message
  };

  uint32_t NewSlot(NetworkingSession& session);
  void ForgetSlot(uint32_t slot);
  void Forget(NetworkingSession& session);
  void Submit(ClientMessage message) { _transport->Submit(std::move(message)); }
  void Queue(Item item) { _queue.push_back(std::move(item)); }
  void Dispatch(Item& item);
  void DispatchMessage(ServerMessage& message);

  std::unique_ptr<Transport> _transport;
  engine::Log* _log;
  std::vector<std::shared_ptr<NetworkingSession>> _sessions;
  std::vector<std::weak_ptr<NetworkingSession>> _announced;
  std::unordered_map<uint32_t, std::weak_ptr<NetworkingSession>> _slots;
  uint32_t _nextSlot = 1;
  std::deque<Item> _queue;
  std::vector<ServerMessage> _incoming;
  engine::Event<const std::shared_ptr<NetworkingSession>&> _created;
};

}  // namespace arplatform::net

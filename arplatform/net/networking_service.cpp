/*
 * Feeds backend messages and the sessions' own notifications through one queue and raises them
 * from Pump in queue order. Each join gets its own slot number, and an arriving message is routed
 * by that slot to the session that holds it. The service owns its session objects until they are
 * released, while the slot and announcement tables refer to them weakly. Sessions call back into
 * the service to submit requests, queue their final events and remove themselves.
 */
#include "arplatform/net/networking_service.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "arplatform/net/text_util.h"

namespace arplatform::net {

namespace {

// Message types without a slot member yield 0. Real slots start at 1, so 0 matches no entry in the
// slot table.
uint32_t SlotOf(const ServerMessage& message) {
  return std::visit(
      [](const auto& m) -> uint32_t {
        if constexpr (requires { m.slot; }) {
          return m.slot;
        } else {
          return 0;
        }
      },
      message);
}

}  // namespace

// The null check sits inside the delegating call, so a missing hub throws before any transport is
// made.
NetworkingService::NetworkingService(std::shared_ptr<NetworkHub> hub, engine::Log* log)
    : NetworkingService(hub ? hub->Connect() : throw std::invalid_argument("NetworkingService needs a hub"), log) {}

NetworkingService::NetworkingService(const RelayClientOptions& relay, engine::Log* log)
    : NetworkingService(std::make_unique<EnetTransport>(relay, log), log) {}

NetworkingService::NetworkingService(std::unique_ptr<Transport> transport, engine::Log* log)
    : _transport(std::move(transport)), _log(log) {}

NetworkingService::~NetworkingService() {
  // The transport's own teardown leaves every membership at the backend.
  for (auto& s : _sessions) {
    // Callers may still hold these objects. Join, Leave and Release test _service first, so a null
    // here keeps them from reaching a destroyed service.
    s->_service = nullptr;
    s->_state = NetworkingSession::State::Released;
  }
}

std::shared_ptr<NetworkingSession> NetworkingService::Create() {
  std::shared_ptr<NetworkingSession> session(new NetworkingSession(*this, _log));
  _sessions.push_back(session);
  Queue({Item::Kind::Announce, session, {}});
  return session;
}

engine::Subscription NetworkingService::SubscribeNetworkingCreated(CreatedHandler handler) {
  // Passes a copy, because the handler is called again below for the sessions already announced.
  engine::Subscription subscription = _created.Subscribe(handler);
  // Strong references are collected before any handler runs: a handler may release a session,
  // which edits _announced and could otherwise end the object during the loop. Sessions whose
  // announcement is still queued are not in this list and reach the subscriber through Pump.
  std::vector<std::shared_ptr<NetworkingSession>> existing;
  for (const auto& weak : _announced)
    if (auto s = weak.lock(); s && !s->IsReleased()) existing.push_back(std::move(s));
  for (const auto& s : existing) handler(s);
  return subscription;
}

// A number is not reused for a rejoin, so late messages of an ended membership find no slot and
// are dropped.
uint32_t NetworkingService::NewSlot(NetworkingSession& session) {
  const uint32_t slot = _nextSlot++;
  _slots[slot] = session.weak_from_this();
  return slot;
}

void NetworkingService::ForgetSlot(uint32_t slot) { _slots.erase(slot); }

void NetworkingService::Forget(NetworkingSession& session) {
  std::erase_if(_announced, [&](const std::weak_ptr<NetworkingSession>& w) {
    auto s = w.lock();
    return !s || s.get() == &session;
  });
  // This can drop the service's last reference to a session that is still running Release; the
  // Deinitialized item queued just before keeps it alive.
  std::erase_if(_sessions, [&](const std::shared_ptr<NetworkingSession>& s) { return s.get() == &session; });
}

void NetworkingService::Pump() {
  _incoming.clear();
  _transport->Poll(_incoming);
  // Goes behind what Leave, Release and Create queued since the last pump, so those events are
  // raised first.
  for (auto& m : _incoming) Queue({Item::Kind::Message, nullptr, std::move(m)});
  _incoming.clear();
  // Only what is queued now; what handlers cause waits for the next pump, so a handler that
  // answers every message with another one cannot keep this loop going.
  const size_t count = _queue.size();
  for (size_t i = 0; i < count && !_queue.empty(); ++i) {
    // Taken off the queue before dispatch, since handlers may append to it and a throwing handler
    // must not leave the item at the front.
    Item item = std::move(_queue.front());
    _queue.pop_front();
    try {
      Dispatch(item);
    } catch (const std::exception& e) {
      log().Exception(e.what());
    }
  }
}

void NetworkingService::Shutdown() {
  // Iterates over a copy because Release removes the session from _sessions.
  auto sessions = _sessions;
  for (auto& s : sessions) s->Release();
  Pump();
}

void NetworkingService::Dispatch(Item& item) {
  switch (item.kind) {
    case Item::Kind::Announce:
      // A session released before its first pump is not announced at all.
      if (item.session->IsReleased()) return;
      _announced.push_back(item.session);
      _created.Invoke(item.session);
      return;
    case Item::Kind::Disconnected:
      item.session->_disconnected.Invoke();
      return;
    case Item::Kind::Deinitialized:
      item.session->_deinitialized.Invoke();
      return;
    case Item::Kind::Message:
      DispatchMessage(item.message);
      return;
  }
}

void NetworkingService::DispatchMessage(ServerMessage& message) {
  // A refusal is logged here and goes no further; no session event comes from it.
  if (const auto* refused = std::get_if<Refused>(&message)) {
    log().Warning("Networking: the backend refused a request: " + refused->reason + " (error " +
                  std::to_string(static_cast<uint32_t>(refused->code)) + ")");
    return;
  }
  auto it = _slots.find(SlotOf(message));
  if (it == _slots.end()) return;  // a membership that has ended
  if (auto session = it->second.lock()) session->Apply(message);
}

}  // namespace arplatform::net

// Notification<Args...>: a multicast event (engine::Event underneath) that can also tell a new
// subscriber at once about what already holds: the platform's "a session was created" tells a
// late subscriber of every session that exists, a session's "ran" tells it when the session is
// running. The replay runs inside Subscribe, before it returns the subscription; live
// notifications follow the engine's Event rules (subscription order, safe against changes made
// by handlers). Main-thread only.
#pragma once

#include <functional>
#include <utility>

#include "engine/core/event.h"

namespace arplatform {

template <typename... Args>
class Notification {
 public:
  using Handler = std::function<void(Args...)>;
  // Calls the handler it is given once for every state a new subscriber should hear of.
  using Replay = std::function<void(const Handler&)>;

  explicit Notification(Replay replay = {}) : _replay(std::move(replay)) {}
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  [[nodiscard]] engine::Subscription Subscribe(Handler handler) {
    if (_replay) _replay(handler);
    return _event.Subscribe(std::move(handler));
  }
  void Invoke(Args... args) { _event.Invoke(args...); }
  size_t SubscriberCount() const { return _event.SubscriberCount(); }

 private:
  Replay _replay;
  engine::Event<Args...> _event;
};

}  // namespace arplatform

// GameEvent: an event without arguments whose listeners are assigned when a scene is built or by
// the component that owns the event's source (a button's handlers, "mission completed"). A
// listener stays for the event's lifetime; a copy of the event (a copied component) starts with
// none, so a copy never calls into what its original was wired to.
#pragma once

#include <functional>
#include <vector>

class GameEvent {
 public:
  GameEvent() = default;
  GameEvent(const GameEvent&) {}
  GameEvent& operator=(const GameEvent&) {
    _listeners.clear();
    return *this;
  }

  void AddListener(std::function<void()> listener) { _listeners.push_back(std::move(listener)); }
  void RemoveAllListeners() { _listeners.clear(); }
  size_t listenerCount() const { return _listeners.size(); }
  // Calls each listener in the order added; listeners added meanwhile wait for the next call.
  void Invoke() {
    std::vector<std::function<void()>> now = _listeners;
    for (auto& listener : now) listener();
  }

 private:
  std::vector<std::function<void()>> _listeners;
};

// Multicast events with explicit subscriptions.
//
//   Event<int> changed;
//   Subscription s = changed.Subscribe([](int v) { ... });
//   changed.Invoke(3);   // calls every live subscriber in subscription order
//   s.Reset();           // or let `s` go out of scope: unsubscribes
//
// Dispatch is re-entrant and safe against changes made by handlers: a handler unsubscribed during
// a dispatch is not called afterwards (not even later in the same dispatch); a handler subscribed
// during a dispatch is first called by the next dispatch. Main-thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
struct EventCore {
  virtual ~EventCore() = default;
  virtual void Remove(uint64_t id) = 0;
};
}  // namespace detail

// Owns one subscription; unsubscribes when reset, reassigned or destroyed. Move-only.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<detail::EventCore> core, uint64_t id) : _core(std::move(core)), _id(id) {}
  Subscription(Subscription&& o) noexcept : _core(std::move(o._core)), _id(std::exchange(o._id, 0)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Reset();
      _core = std::move(o._core);
      _id = std::exchange(o._id, 0);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  void Reset() {
    if (auto core = _core.lock(); core && _id != 0) core->Remove(_id);
    _core.reset();
    _id = 0;
  }
  bool Active() const { return _id != 0 && !_core.expired(); }

 private:
  std::weak_ptr<detail::EventCore> _core;
  uint64_t _id = 0;
};

// Keeps several subscriptions alive together, e.g. for the lifetime of a component. A copy
// starts empty (copying a component never copies what it listens to).
class SubscriptionSet {
 public:
  SubscriptionSet() = default;
  SubscriptionSet(const SubscriptionSet&) {}
  SubscriptionSet& operator=(const SubscriptionSet&) {
    _items.clear();
    return *this;
  }
  SubscriptionSet(SubscriptionSet&&) noexcept = default;
  SubscriptionSet& operator=(SubscriptionSet&&) noexcept = default;
  void Add(Subscription s) { _items.push_back(std::move(s)); }
  void Clear() { _items.clear(); }
  size_t Size() const { return _items.size(); }

 private:
  std::vector<Subscription> _items;
};

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() : _core(std::make_shared<Core>()) {}
  // A copy starts with no subscribers, like SubscriptionSet: copying a component never copies
  // who listens to it. Assigning drops this event's own subscribers.
  Event(const Event&) : Event() {}
  Event& operator=(const Event& other) {
    if (this != &other) Clear();
    return *this;
  }

  [[nodiscard]] Subscription Subscribe(Handler handler) {
    uint64_t id = ++_core->nextId;
    _core->slots.push_back({id, std::move(handler), true});
    return Subscription(_core, id);
  }

  void Invoke(Args... args) {
    std::shared_ptr<Core> core = _core;  // survives the event being destroyed by a handler
    struct Depth {
      Core& c;
      explicit Depth(Core& core) : c(core) { ++c.depth; }
      ~Depth() {  // also when a handler throws
        if (--c.depth == 0) c.Compact();
      }
    } depth(*core);
    const size_t count = core->slots.size();
    for (size_t i = 0; i < count; ++i) {
      if (!core->slots[i].alive) continue;
      Handler h = core->slots[i].handler;  // copy: the slot vector may grow during the call
      h(args...);
    }
  }

  size_t SubscriberCount() const {
    size_t n = 0;
    for (const auto& s : _core->slots) n += s.alive ? 1 : 0;
    return n;
  }
  void Clear() {
    for (auto& s : _core->slots) s.alive = false;
    if (_core->depth == 0) _core->Compact();
  }

 private:
  struct Slot {
    uint64_t id;
    Handler handler;
    bool alive;
  };
  struct Core : detail::EventCore {
    std::vector<Slot> slots;
    uint64_t nextId = 0;
    int depth = 0;
    void Remove(uint64_t id) override {
      for (auto& s : slots)
        if (s.id == id) s.alive = false;
      if (depth == 0) Compact();
    }
    void Compact() {
      std::erase_if(slots, [](const Slot& s) { return !s.alive; });
    }
  };
  std::shared_ptr<Core> _core;
};

}  // namespace engine

// Multi-frame routines as C++20 coroutines, resumed once per frame after Update.
//
//   Routine Blink(MyComponent* self) {
//     for (;;) {
//       self->Toggle();
//       co_await WaitForSeconds(0.5f);   // resumes on the first frame at least 0.5 s later
//     }
//   }
//   RoutineHandle h = component->StartRoutine(Blink(component));   // runs to its first wait now
//   component->StopRoutine(h);                                     // destroyed cleanly
//
// `co_await NextFrame()` waits one frame; `co_await SomeRoutine(...)` starts that routine as a
// child and waits until it has finished. Routines belong to the component that started them
// and are stopped when it is disabled or destroyed. A routine's body must not keep raw pointers
// across waits to objects that may be destroyed meanwhile: hold Refs and check them.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace engine {

class RoutineScheduler;

struct NextFrame {};
struct WaitForSeconds {
  explicit WaitForSeconds(float s) : seconds(s) {}
  float seconds;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  enum class WaitKind { None, NextFrame, Seconds, Child };

  struct promise_type {
    WaitKind wait = WaitKind::None;
    double resumeAt = 0.0;
    int64_t frameQueued = 0;
    std::shared_ptr<bool> childDone;    // set while waiting on a child routine
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    RoutineScheduler* scheduler = nullptr;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      *done = true;
      return {};
    }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    // Defined in routine.cpp: they read the scheduler's clock and queue children.
    std::suspend_always await_transform(NextFrame);
    std::suspend_always await_transform(WaitForSeconds w);
    std::suspend_always await_transform(Routine child);
  };

  Routine() = default;
  explicit Routine(Handle h) : _h(h) {}
  Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (_h) _h.destroy();
      _h = std::exchange(o._h, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (_h) _h.destroy();
  }
  Handle Release() { return std::exchange(_h, {}); }
  bool valid() const { return static_cast<bool>(_h); }

 private:
  Handle _h;
};

// Identifies a started routine; empty (id 0) when nothing was started.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

}  // namespace engine

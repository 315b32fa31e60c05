// Weak handles to engine objects.
//
// Every GameObject and Component owns a small shared control block. A Ref<T> keeps only that
// block, so it never dangles: once the target has been destroyed (at the end of the frame in
// which Destroy was called) the block is cleared and every Ref to it reads as empty.
// A raw pointer obtained from a Ref is valid only within the current callback; keep the Ref.
//
// While a tree is being copied (Instantiate), every Ref that is copied records where it lives in
// the open RefCloneRecorder; once the whole tree exists, the engine points each recorded Ref that
// targets an object of the original tree at that object's copy. So a component's Refs, also
// those inside vectors and structs of settings, follow the copy without code of its own.
#pragma once

#include <memory>
#include <unordered_set>

namespace engine {

class EngineObject;

struct ObjectControl {
  EngineObject* target = nullptr;
};

// Collects the Refs copied while it is open (one per thread; Instantiate opens it). A Ref
// destroyed before the recorder closes is forgotten again, so temporaries are never touched.
class RefCloneRecorder {
 public:
  using Slot = std::shared_ptr<ObjectControl>;
  RefCloneRecorder() : _outer(_active) { _active = this; }
  ~RefCloneRecorder() { _active = _outer; }
  RefCloneRecorder(const RefCloneRecorder&) = delete;
  RefCloneRecorder& operator=(const RefCloneRecorder&) = delete;

  static void Record(Slot* slot) {
    if (_active != nullptr) _active->_slots.insert(slot);
  }
  static void Forget(Slot* slot) {
    if (_active != nullptr) _active->_slots.erase(slot);
  }
  // Calls `retarget(slot)` for each recorded Ref still alive, after closing the recorder.
  template <typename F>
  void Finish(F&& retarget) {
    _active = _outer;
    for (Slot* slot : _slots) retarget(*slot);
    _slots.clear();
  }

 private:
  static inline thread_local RefCloneRecorder* _active = nullptr;
  RefCloneRecorder* _outer;
  std::unordered_set<Slot*> _slots;
};

// Base of GameObject and Component: identity and the handle's control block.
class EngineObject {
 public:
  EngineObject() : _control(std::make_shared<ObjectControl>()) { _control->target = this; }
  virtual ~EngineObject() { _control->target = nullptr; }
  EngineObject(const EngineObject&) : EngineObject() {}
  EngineObject& operator=(const EngineObject&) { return *this; }

  const std::shared_ptr<ObjectControl>& control() const { return _control; }
  // True from the Destroy call on; the object still exists until the frame's end.
  bool destroyRequested() const { return _destroyRequested; }

 protected:
  friend class Scene;
  friend class GameObject;
  friend class Application;
  bool _destroyRequested = false;
  std::shared_ptr<ObjectControl> _control;
};

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) {
    if (target != nullptr) _control = target->control();
  }
  template <typename U>
  Ref(const Ref<U>& other) : _control(other.controlBlock()) {
    static_assert(std::is_base_of_v<T, U>, "Ref<U> converts only to a Ref of a base type");
    RefCloneRecorder::Record(&_control);
  }
  Ref(const Ref& other) : _control(other._control) { RefCloneRecorder::Record(&_control); }
  Ref(Ref&& other) noexcept : _control(std::move(other._control)) { RefCloneRecorder::Record(&_control); }
  Ref& operator=(const Ref& other) {
    _control = other._control;
    RefCloneRecorder::Record(&_control);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    _control = std::move(other._control);
    RefCloneRecorder::Record(&_control);
    return *this;
  }
  ~Ref() { RefCloneRecorder::Forget(&_control); }

  // The live target, or nullptr once it has been destroyed.
  T* get() const {
    if (!_control || _control->target == nullptr) return nullptr;
    return static_cast<T*>(_control->target);
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() { _control.reset(); }
  const std::shared_ptr<ObjectControl>& controlBlock() const { return _control; }

 private:
  std::shared_ptr<ObjectControl> _control;
};

}  // namespace engine

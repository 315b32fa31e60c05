// Transient<T>: a component member that holds run-time state rather than a setting.
//
// Copying a component (a template copy, Instantiate) copies its settings member-wise; a member
// declared Transient<T> copies as a default-constructed T instead, so subscriptions, sessions,
// owned boards and buffers never travel from a template to its copy. Use it for every member
// whose type cannot be copied (Subscription, unique_ptr, an owner of platform resources) or whose
// value only means something for the object that made it.
//
//   class Scanner : public engine::Behaviour<Scanner> {
//     float intervalSeconds = 1;                          // a setting: copied
//     engine::Transient<std::unique_ptr<Board>> _board;   // run-time: empty in every copy
//     engine::Transient<engine::Subscription> _frameSub;
//     engine::Transient<bool> _running;
//     void Start() override { _board = std::make_unique<Board>(); _board->Clear(); _running = true; }
//   };
//
// A Transient of a class type is that type (it derives from it), so it is used exactly like T;
// one of a scalar type converts to and from T.
#pragma once

#include <type_traits>
#include <utility>

namespace engine {

template <typename T, bool = std::is_class_v<T>>
class Transient : public T {
 public:
  Transient() = default;
  template <typename... A>
    requires(sizeof...(A) > 0 && !(std::is_same_v<std::remove_cvref_t<A>, Transient> || ...) &&
             std::is_constructible_v<T, A...>)
  Transient(A&&... args) : T(std::forward<A>(args)...) {}
  Transient(const Transient&) : T() {}
  Transient(Transient&&) = default;
  Transient& operator=(const Transient&) {
    static_cast<T&>(*this) = T();
    return *this;
  }
  Transient& operator=(Transient&&) = default;
  template <typename U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Transient> && std::is_assignable_v<T&, U>)
  Transient& operator=(U&& value) {
    static_cast<T&>(*this) = std::forward<U>(value);
    return *this;
  }
  ~Transient() = default;
};

template <typename T>
class Transient<T, false> {
 public:
  Transient() = default;
  Transient(T value) : _value(value) {}
  Transient(const Transient&) {}
  Transient& operator=(const Transient&) {
    _value = T{};
    return *this;
  }
  Transient& operator=(T value) {
    _value = value;
    return *this;
  }
  operator T&() { return _value; }
  operator const T&() const { return _value; }
  // For pointer members.
  T operator->() const
    requires std::is_pointer_v<T>
  {
    return _value;
  }

 private:
  T _value{};
};

}  // namespace engine

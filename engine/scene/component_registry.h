// ComponentRegistry: the lists that one Application's frame and services work through, so that no
// frame walks the object tree.
//
// A component joins its lists when it becomes active and enabled in a live scene (before its Awake
// and OnEnable run; a subtree being woken joins as a whole first) and leaves them when it is
// disabled, deactivated or destroyed. Its lists are the frame phases its class overrides
// (Component::framePhases()), the list of components waiting for Start, and the type lists of
// every type it is an instance of that a service asked for (app.ActiveComponents<T>()). Each list
// is kept in scene order (see engine/scene/component.h) and re-sorted only when something joined
// or the tree changed shape since it was last used.
//
// A list walked by a phase may change during the walk: a component that joins is appended and
// waits for the next walk; one that leaves keeps its place, marked, so that rejoining in the same
// walk keeps its turn; one that is deleted is cleared from its place.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/scene/component.h"

namespace engine {

class GameObject;
class Scene;

class ComponentList {
 public:
  struct Entry {
    Component* component;  // nullptr once deleted
    bool live;             // false once left
  };
  size_t size() const { return _entries.size(); }
  const Entry& operator[](size_t i) const { return _entries[i]; }

 private:
  friend class ComponentRegistry;
  friend class Component;
  void Join(Component& c);
  void Leave(Component& c);
  Component::ListSlot* SlotOf(Component& c) const;
  void Forget(uint32_t index) {
    _entries[index] = {nullptr, false};
    _holes = true;
  }

  std::vector<Entry> _entries;
  uint64_t _sortedShape = ~uint64_t{0};  // tree shape at the last sort
  bool _unsorted = false;                // joined since the last sort
  bool _holes = false;                   // left or deleted since the last sort
  int _walks = 0;
};

class ComponentRegistry {
 public:
  using TypeTest = bool (*)(const Component&);

  ComponentRegistry() = default;
  ComponentRegistry(const ComponentRegistry&) = delete;
  ComponentRegistry& operator=(const ComponentRegistry&) = delete;

  void SetScenes(Scene* active, Scene* persistent) {
    _active = active;
    _persistent = persistent;
    TreeChanged();
  }
  // Objects were added, moved or re-parented: scene order is worked out again before next use.
  void TreeChanged() { ++_shape; }

  void Join(Component& c);
  void Leave(Component& c);
  // Takes a started component out of the list waiting for Start.
  void Started(Component& c) { _pendingStart.Leave(c); }

  ComponentList& phase(FramePhase p) { return _phases[std::countr_zero(static_cast<unsigned>(p))]; }
  ComponentList& pendingStart() { return _pendingStart; }
  // The list of type `type` (made on first use from the components listed so far).
  ComponentList& TypeList(std::type_index type, TypeTest isInstance);

  // Sorts and compacts `list` unless a walk of it is under way.
  void Prepare(ComponentList& list);
  // Calls fn(component) for each entry live at the walk's start or rejoined since, in order.
  template <typename F>
  void Walk(ComponentList& list, F&& fn) {
    Prepare(list);
    ++list._walks;
    const size_t count = list._entries.size();
    for (size_t i = 0; i < count; ++i) {
      const ComponentList::Entry e = list._entries[i];
      if (e.live) fn(*e.component);
    }
    --list._walks;
  }

 private:
  struct TypeRecord {
    uint8_t phases = 0;
    std::vector<ComponentList*> lists;
    size_t tested = 0;  // type lists tested so far
  };
  struct TypeListEntry {
    TypeTest isInstance;
    std::unique_ptr<ComponentList> list;
  };
  TypeRecord& RecordOf(const Component& c);
  void Renumber();

  static constexpr int kPhaseCount = 4;
  ComponentList _phases[kPhaseCount];
  ComponentList _pendingStart;
  std::vector<TypeListEntry> _typeLists;
  std::unordered_map<std::type_index, size_t> _typeListIndex;
  std::unordered_map<std::type_index, TypeRecord> _records;
  Scene* _active = nullptr;
  Scene* _persistent = nullptr;
  uint64_t _shape = 0;
  uint64_t _numberedShape = ~uint64_t{0};
};

}  // namespace engine

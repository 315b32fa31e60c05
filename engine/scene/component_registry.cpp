/*
 * Keeps flat lists of components in scene order, so that a frame phase or a type lookup needs no
 * walk of the tree. Joining and leaving only append or mark entries and set flags; the costly part
 * waits for Prepare, which drops what left, renumbers the objects if the tree's shape changed, and
 * sorts. Each entry is mirrored by a slot on its component that holds the list and the index, and
 * the two must agree, since joining and leaving find the entry through the slot.
 */
#include "engine/scene/component_registry.h"

#include <algorithm>
#include <utility>

#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace engine {

Component::ListSlot* ComponentList::SlotOf(Component& c) const {
  for (auto& slot : c._slots)
    if (slot.list == this) return &slot;
  return nullptr;
}

void ComponentList::Join(Component& c) {
  // An entry that left but is not yet compacted away is revived in place, so a second join never
  // adds a duplicate.
  if (Component::ListSlot* slot = SlotOf(c)) {
    _entries[slot->index].live = true;
    return;
  }
  c._slots.push_back({this, static_cast<uint32_t>(_entries.size())});
  _entries.push_back({&c, true});
  _unsorted = true;
}

void ComponentList::Leave(Component& c) {
  if (Component::ListSlot* slot = SlotOf(c)) {
    _entries[slot->index].live = false;
    _holes = true;
  }
}

void ComponentRegistry::Join(Component& c) {
  if (c._listed) return;
  c._listed = true;
  TypeRecord& record = RecordOf(c);
  for (int p = 0; p < kPhaseCount; ++p)
    if (record.phases & (1u << p)) _phases[p].Join(c);
  if (!c._started) _pendingStart.Join(c);
  for (ComponentList* list : record.lists) list->Join(c);
}

void ComponentRegistry::Leave(Component& c) {
  if (!c._listed) return;
  c._listed = false;
  // Leaving a list marks the entry but keeps the slot, so _slots does not change under this loop.
  for (const auto& slot : c._slots) slot.list->Leave(c);
}

// Records are kept per dynamic type, and `tested` remembers how far through _typeLists each one
// got: with `tested` at 2 and three lists, only the list at index 2 is tried.
ComponentRegistry::TypeRecord& ComponentRegistry::RecordOf(const Component& c) {
  auto [it, made] = _records.try_emplace(std::type_index(typeid(c)));
  TypeRecord& record = it->second;
  if (made) record.phases = c.framePhases();
  for (; record.tested < _typeLists.size(); ++record.tested)
    if (_typeLists[record.tested].isInstance(c)) record.lists.push_back(_typeLists[record.tested].list.get());
  return record;
}

ComponentList& ComponentRegistry::TypeList(std::type_index type, TypeTest isInstance) {
  auto it = _typeListIndex.find(type);
  if (it != _typeListIndex.end()) return *_typeLists[it->second].list;
  _typeListIndex.emplace(type, _typeLists.size());
  _typeLists.push_back({isInstance, std::make_unique<ComponentList>()});
  // The list sits behind a unique_ptr, so this reference survives later growth of _typeLists.
  ComponentList& list = *_typeLists.back().list;
  // The components listed before the list existed join it now; their types' records learn of
  // the new list when their next component joins.
  std::vector<const GameObject*> stack;
  for (Scene* s : {_active, _persistent})
    if (s != nullptr)
      for (const auto& root : s->_roots) stack.push_back(root.get());
  while (!stack.empty()) {
    const GameObject* o = stack.back();
    stack.pop_back();
    for (const auto& c : o->_components)
      if (c->_listed && isInstance(*c)) list.Join(*c);
    for (const auto& child : o->_children) stack.push_back(child.get());
  }
  return list;
}

// Numbers every object of the active scene, then of the persistent one, depth first.
void ComponentRegistry::Renumber() {
  uint64_t next = 0;
  std::vector<GameObject*> stack;
  for (Scene* s : {_active, _persistent}) {
    if (s == nullptr) continue;
    // Pushed in reverse so that the first root is popped first: roots a, with child a1, and b get
    // 0, 1 and 2.
    for (auto it = s->_roots.rbegin(); it != s->_roots.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
      GameObject* o = stack.back();
      stack.pop_back();
      o->_order = next++;
      for (auto it = o->_children.rbegin(); it != o->_children.rend(); ++it) stack.push_back(it->get());
    }
  }
  _numberedShape = _shape;
}

void ComponentRegistry::Prepare(ComponentList& list) {
  // Walk goes by index, so moving entries under it could skip or repeat components. The flags stay
  // set, and the next call outside a walk does the work.
  if (list._walks > 0) return;
  if (!list._holes && !list._unsorted && list._sortedShape == _shape) return;
  if (_numberedShape != _shape) Renumber();
  // Scene order: the object's number, then the component's place on its object.
  struct Keyed {
    uint64_t object;
    size_t place;
    Component* component;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(list._entries.size());
  for (const auto& e : list._entries) {
    if (e.component == nullptr) continue;
    if (!e.live) {
      auto& slots = e.component->_slots;
      // With its slot gone, a later join makes a new entry instead of reviving an index that
      // compaction has given away.
      slots.erase(std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return s.list == &list; }));
      continue;
    }
    const auto& siblings = e.component->_gameObject->_components;
    size_t place = 0;
    while (place < siblings.size() && siblings[place].get() != e.component) ++place;
    keyed.push_back({e.component->_gameObject->_order, place, e.component});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.object != b.object ? a.object < b.object : a.place < b.place;
  });
  list._entries.clear();
  for (const auto& k : keyed) {
    list.SlotOf(*k.component)->index = static_cast<uint32_t>(list._entries.size());
    list._entries.push_back({k.component, true});
  }
  list._holes = false;
  list._unsorted = false;
  list._sortedShape = _shape;
}

}  // namespace engine

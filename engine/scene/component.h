// Components: behaviour attached to a GameObject.
//
// Lifecycle, in order:  created (AddComponent or a copy) → Awake → OnEnable → Start (before the
// component's first Update, once) → per frame: FixedUpdate (per physics step), Update, LateUpdate,
// OnGUI (the UI pass) → OnDisable (when disabled or its object deactivates) → OnDestroy.
// Awake runs when the component first becomes part of an active object in a live scene; objects
// of a scene being built are awoken together once the scene's builder returns, so settings
// assigned after AddComponent are seen by Awake. On destroy, children go before their parents.
// Destroy is deferred to the end of the frame. Moving an object under an inactive parent disables
// its subtree as deactivating would, and moving it out enables it again.
//
// Order. Callbacks across objects follow scene order: the active scene, then the one of objects
// kept across loads; objects depth first (a parent, then its children in the order they were
// added); the components of one object in the order they were added. Waking a subtree gives each
// component its Awake and then its OnEnable before the next one's. Start, FixedUpdate, Update,
// LateUpdate and OnGUI each run as one pass in scene order, and a pass works on what was there
// when it began:
//   - a component that becomes active and enabled during a pass (added, enabled, activated,
//     moved out of an inactive parent) waits for the next pass: its Start comes with the next
//     Start pass (the same frame's when it joined during a fixed step), its Update after that;
//   - one disabled, deactivated, or given to Destroy before its turn is skipped; disabled and
//     enabled again before its turn, it keeps its turn;
//   - Destroy on an object takes its components out of the passes that begin after the call (the
//     running pass still reaches them);
//   - re-parenting changes the order from the next pass on.
//
// Per-frame work is by registration, not by walking the tree: a component joins the passes its
// class overrides (framePhases(), read off the class by Behaviour<T>) and the lists services keep
// (Application::ActiveComponents<T>) when it becomes active and enabled, and leaves them when it is
// disabled or destroyed (engine/scene/component_registry.h). A component with no per-frame
// callback costs the frame nothing.
//
// Derive from Behaviour<T> (not Component) so that templates and Instantiate can copy it:
//   class Spinner : public engine::Behaviour<Spinner> {
//    public:
//     float degreesPerSecond = 90;          // a setting: copied with the object
//     engine::Ref<engine::GameObject> axis; // follows the copy when it points into the copied tree
//     void Update() override { transform().Rotate({0, degreesPerSecond * app().time().deltaTime(), 0}); }
//    private:
//     engine::Transient<engine::Subscription> _sub;  // run-time state: empty in every copy
//   };
//
// Copies: Instantiate copies each component with its implicit copy constructor, so every setting
// travels by itself and no component lists its settings by hand. Members that hold run-time state
// are wrapped in engine::Transient<T> (engine/scene/transient.h) and copy as empty; Events and
// SubscriptionSets copy as empty by themselves. Every Ref copied with the tree, also inside
// vectors and structs, is pointed at the copy of its target when that target is part of the
// copied tree (a child object, a component on a child), and keeps its target otherwise. A
// component with a member that cannot be copied fails to compile with a message saying to wrap it.
// OnCloned runs after that, for the rare copy that needs more than member-wise copying.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/scene/object_handle.h"
#include "engine/scene/routine.h"
#include "engine/scene/transient.h"

namespace engine {

class Application;
class GameObject;
class Transform;
class Collider;
struct Collision;

// Maps objects of a copied tree to their copies. The engine retargets Refs itself (see the
// header's opening); OnCloned gets the map for anything else a copy must translate.
class CloneMap {
 public:
  void Add(const EngineObject* original, EngineObject* copy) { _map[original] = copy; }
  // The copy of `original`, or nullptr when it is not part of the copied tree.
  EngineObject* Find(const EngineObject* original) const {
    auto it = _map.find(original);
    return it == _map.end() ? nullptr : it->second;
  }
  // The copy of `original` when it is part of the copied tree, else `original` itself.
  template <typename T>
  T* Map(T* original) const {
    EngineObject* copy = Find(original);
    return copy == nullptr ? original : static_cast<T*>(copy);
  }
  template <typename T>
  Ref<T> Map(const Ref<T>& original) const {
    return Ref<T>(Map(original.get()));
  }

 private:
  std::unordered_map<const EngineObject*, EngineObject*> _map;
};

// The per-frame callbacks, as bits of Component::framePhases().
enum FramePhase : uint8_t {
  kFixedUpdatePhase = 1,
  kUpdatePhase = 2,
  kLateUpdatePhase = 4,
  kGUIPhase = 8,
  kEveryPhase = 15,
};

class ComponentList;

class Component : public EngineObject {
 public:
  Component() = default;
  Component(const Component& other);
  Component& operator=(const Component&) = delete;
  ~Component() override;

  GameObject& gameObject() const { return *_gameObject; }
  Transform& transform() const;
  Application& app() const;
  const std::string& name() const;

  bool enabled() const { return _enabled; }
  void enabled(bool value);
  // Enabled and on an object that is active in its hierarchy (and not a template).
  bool isActiveAndEnabled() const;

  template <typename T>
  T* GetComponent() const;

  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Physics notifications; the types come from engine/physics.
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnTriggerEnter(Collider&) {}

  // The per-frame callbacks this component's class overrides (FramePhase bits): the frame calls
  // only those. Provided by Behaviour<T>, which reads it off T's declarations; every phase
  // otherwise.
  virtual uint8_t framePhases() const { return kEveryPhase; }
  // A copy of this component's settings, unattached. Provided by Behaviour<T>.
  virtual std::unique_ptr<Component> Clone() const = 0;
  // Called on each copy after a whole tree was copied and its Refs retargeted, before Awake.
  virtual void OnCloned(const CloneMap&) {}

 private:
  friend class GameObject;
  friend class Application;
  friend class Scene;
  friend class ComponentList;
  friend class ComponentRegistry;
  struct ListSlot {
    ComponentList* list;
    uint32_t index;
  };
  GameObject* _gameObject = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _enabledCalled = false;  // OnEnable delivered and OnDisable not yet
  bool _listed = false;         // joined to its lists (see engine/scene/component_registry.h)
  std::vector<ListSlot> _slots;
};

namespace component_detail {
// True unless T's `Name` is Component's own. The type of &T::Name names the class that declares
// the member name lookup finds, so an override anywhere between T and Component counts. Names
// that are overloaded or not public cannot be looked at: they count as overridden, so the check
// can cost a call but never lose one.
#define TORV_OVERRIDES(Name)                                             \
  template <typename T>                                                  \
  constexpr bool Overrides##Name() {                                     \
    if constexpr (requires { &T::Name; })                                \
      return !std::is_same_v<decltype(&T::Name), void (Component::*)()>; \
    else                                                                 \
      return true;                                                       \
  }
TORV_OVERRIDES(FixedUpdate)
TORV_OVERRIDES(Update)
TORV_OVERRIDES(LateUpdate)
TORV_OVERRIDES(OnGUI)
#undef TORV_OVERRIDES

template <typename T>
constexpr uint8_t PhasesOf() {
  return (OverridesFixedUpdate<T>() ? kFixedUpdatePhase : 0) | (OverridesUpdate<T>() ? kUpdatePhase : 0) |
         (OverridesLateUpdate<T>() ? kLateUpdatePhase : 0) | (OverridesOnGUI<T>() ? kGUIPhase : 0);
}
}  // namespace component_detail

// Base of concrete components: provides Clone() by copying Derived. `Base` lets a family of
// components share an intermediate base (for example UI elements).
template <typename Derived, typename Base = Component>
class Behaviour : public Base {
 public:
  uint8_t framePhases() const override {
    // A class derived from Derived without its own Behaviour<> may override anything.
    if (typeid(*this) != typeid(Derived)) return kEveryPhase;
    return component_detail::PhasesOf<Derived>();
  }
  std::unique_ptr<Component> Clone() const override {
    if constexpr (std::is_copy_constructible_v<Derived>) {
      return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    } else {
      static_assert(std::is_copy_constructible_v<Derived>,
                    "A component is copied member-wise with its object: wrap each member that "
                    "cannot be copied (a Subscription, a unique_ptr, a session) in "
                    "engine::Transient<T>, which copies as empty.");
      return nullptr;
    }
  }
};

}  // namespace engine

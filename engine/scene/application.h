// Application: one device's program. It owns that device's scenes and objects, time, input,
// log, debug drawing, random source, routines and services (physics world, UI, renderer, the AR
// platform's per-device state). Nothing is process-global: several Applications can live in one
// process (two phones in one window or one test) and run their frames in turn.
//
// One frame (Frame(dt)):
//   1. apply a pending scene load           6. per-frame Update
//   2. sample input                         7. resume routines
//   3. services pump platform events        8. LateUpdate
//   4. fixed steps: FixedUpdate, then each  9. deferred destruction
//      service's fixed step (physics       10. UI pass (services; components' OnGUI)
//      simulates and reports contacts)     11. render (services), deferred destruction again
//   5. Start of components not yet started
// An exception escaping a component callback is logged at exception level and the frame goes on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/debug_draw.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/task_pool.h"
#include "engine/input/input.h"
#include "engine/scene/application_service.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/routine_scheduler.h"
#include "engine/scene/scene.h"
#include "engine/scene/time.h"

namespace engine {

struct SceneBuildEntry {
  std::string path;                         // e.g. "shell/SceneSelector.scene"
  std::function<void(Scene&)> build;        // creates the scene's objects
};

struct ApplicationSettings {
  std::string productName = "TORV Examples";
  int screenWidth = 1080;
  int screenHeight = 1920;
  float dpi = 420.0f;
  uint64_t randomSeed = 0x7E57u;
  // Folder for files the program may lose between runs; empty: a folder of this process (and
  // Application) under the system's temporary folder.
  std::string temporaryCachePath{};
  // The process's task pool, which the host owns and shares with every Application it runs;
  // null: tasks run on the thread that submits them (TaskPool::Inline).
  std::shared_ptr<TaskPool> tasks{};
};

class Application {
 public:
  explicit Application(ApplicationSettings settings = {});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const ApplicationSettings& settings() const { return _settings; }
  // The temporary cache folder, made on first use; throws std::runtime_error naming it when it
  // cannot be made.
  const std::string& temporaryCachePath();

  // --- build list and scene loading ---
  void AddSceneToBuild(std::string path, std::function<void(Scene&)> build);
  int sceneCountInBuildSettings() const { return static_cast<int>(_buildList.size()); }
  const std::string& GetScenePathByBuildIndex(int buildIndex) const;
  // Scene name of a build path: its file name without the extension.
  static std::string SceneNameFromPath(const std::string& path);
  // Build index of the scene with that name or path; -1 when none.
  int FindBuildIndex(const std::string& nameOrPath) const;
  // Loads a scene, replacing the current one, at the start of the next frame. A later request in
  // the same frame wins. Throws std::invalid_argument for an index or name not in the build list.
  void LoadScene(int buildIndex);
  void LoadScene(const std::string& name);
  // The active scene; nullptr before the first load.
  Scene* activeScene() const { return _active.get(); }
  // The scene that keeps objects marked to survive loads.
  Scene& persistentScene() { return *_persistent; }
  void DontDestroyOnLoad(GameObject* object);

  // --- objects ---
  GameObject* CreateObject(const std::string& name);
  // Copies `original` (with children and component settings) into the active scene, or under
  // `parent`; the copy keeps the original's local pose unless a position and rotation are given.
  GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
  GameObject* Instantiate(const GameObject& original, Vector3 position, Quaternion rotation,
                          Transform* parent = nullptr);
  // Deferred to the end of the frame; children go first. Safe to call twice or on nullptr.
  void Destroy(GameObject* object);
  void Destroy(Component* component);
  // Objects in the active and persistent scenes, depth first in creation order.
  GameObject* Find(const std::string& name) const;
  template <typename T>
  T* FindObjectOfType(bool includeInactive = false) const {
    T* found = nullptr;
    WalkComponents(includeInactive, [&](Component& c) {
      if (found == nullptr) found = dynamic_cast<T*>(&c);
    });
    return found;
  }
  template <typename T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    WalkComponents(includeInactive, [&](Component& c) {
      if (T* t = dynamic_cast<T*>(&c)) out.push_back(t);
    });
    return out;
  }
  // What FindObjectsOfType<T>() finds, from a list of T kept by registration instead of a walk
  // of the tree: for services and code that ask every frame. The first call for a T makes the
  // list (one walk); pointers are valid within the current callback.
  template <typename T>
  std::vector<T*> ActiveComponents() const {
    if (_active && _active->building()) return FindObjectsOfType<T>();
    ComponentList& list =
        _registry.TypeList(typeid(T), [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
    _registry.Prepare(list);
    std::vector<T*> out;
    out.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].live && Findable(*list[i].component)) out.push_back(static_cast<T*>(list[i].component));
    return out;
  }
  // The first of ActiveComponents<T>(), or nullptr.
  template <typename T>
  T* ActiveComponent() const {
    auto all = ActiveComponents<T>();
    return all.empty() ? nullptr : all.front();
  }

  // --- the frame ---
  void Frame(float deltaSeconds);
  // Frame in two halves: steps 1–10, then step 11. A window drawing several devices into one
  // framebuffer updates a device while the renderer still draws the last frame, and renders it
  // once that frame is shown. Every Update is followed by its Render before the next Update.
  void Update(float deltaSeconds);
  void Render();
  // Runs `fn` with this Application current on this thread (log, debug drawing, Current()).
  void RunAsCurrent(const std::function<void()>& fn);
  static Application* Current();

  Time& time() { return _time; }
  const Time& time() const { return _time; }
  Input& input() { return _input; }
  Log& log() { return _log; }
  DebugDraw& debugDraw() { return _debugDraw; }
  Random& random() { return _random; }
  RoutineScheduler& routines() { return _routines; }
  // Where this device's parallel work runs (see ApplicationSettings::tasks).
  TaskPool& tasks() const { return _settings.tasks ? *_settings.tasks : TaskPool::Inline(); }

  // The service of type T, created on first use with T(Application&).
  template <typename T>
  T& Service() {
    auto it = _services.find(typeid(T));
    if (it != _services.end()) return static_cast<T&>(*it->second);
    auto owned = std::make_unique<T>(*this);
    T& ref = *owned;
    RegisterService(typeid(T), std::move(owned));
    return ref;
  }
  template <typename T>
  T* FindService() const {
    auto it = _services.find(typeid(T));
    return it == _services.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  // Class-level state of a type, one per Application (what a class's static fields hold).
  template <typename T>
  T& Statics() {
    auto& slot = _statics[typeid(T)];
    if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(slot.get());
  }

  // Runs OnGUI of the components whose classes override it, in scene order (the UI service
  // calls it inside its pass).
  void RunOnGUI();
  // Calls `fn`, logging an exception that escapes it instead of letting it unwind the frame.
  void Guard(const char* what, const std::function<void()>& fn);

  // Lifecycle plumbing used by GameObject, Component and Transform.
  void WakeTree(GameObject& root);
  void SetEnabledState(Component& c, bool nowActive);
  // `root` became active or inactive in its hierarchy: wakes and enables, or disables, its subtree
  // (below it, a subtree that is inactive itself stays as it was).
  void ActivationChanged(GameObject& root, bool nowActive);
  // Objects were added or moved: scene order is worked out again before the next phase.
  void TreeChanged() { _registry.TreeChanged(); }

 private:
  friend class GameObject;
  static void SetSceneRecursive(GameObject& o, Scene* scene);
  static std::unique_ptr<GameObject> CopyTree(const GameObject& src, Scene* scene, CloneMap& map,
                                              std::vector<Component*>& copies);
  void RegisterService(std::type_index type, std::unique_ptr<ApplicationService> service);
  void ApplyPendingLoad();
  void ProcessDestroys();
  void DestroyNow(GameObject& object);
  void DestroyComponentNow(Component& component);
  void WalkComponents(bool includeInactive, const std::function<void(Component&)>& fn) const;
  void JoinTree(GameObject& root);
  // Whether `c` takes its turn in the phase numbered `phaseSerial`: a phase works on what a walk
  // of the tree would have visited when it began (see engine/scene/component.h).
  static bool RunsInPhase(const Component& c, uint64_t phaseSerial);
  // What WalkComponents(false) would visit now.
  static bool Findable(const Component& c) { return RunsInPhase(c, ~uint64_t{0}); }
  void RunPhase(FramePhase phase, const char* what, void (Component::*method)());
  void StartPending();

  ApplicationSettings _settings;
  bool _cacheMade = false;
  Time _time;
  Input _input;
  Log _log;
  DebugDraw _debugDraw;
  Random _random;
  RoutineScheduler _routines;
  mutable ComponentRegistry _registry;  // before the scenes: outlives their components
  uint64_t _phaseSerial = 0;            // counts phase walks; stamps Destroy calls
  std::vector<SceneBuildEntry> _buildList;
  std::unique_ptr<Scene> _active;
  std::unique_ptr<Scene> _persistent;
  std::optional<int> _pendingLoad;
  std::vector<std::shared_ptr<ObjectControl>> _pendingDestroy;
  std::unordered_map<std::type_index, std::unique_ptr<ApplicationService>> _services;
  std::vector<ApplicationService*> _serviceOrder;
  std::unordered_map<std::type_index, std::shared_ptr<void>> _statics;
  double _nextFixedTime = 0.0;
  bool _inFrame = false;
};

}  // namespace engine

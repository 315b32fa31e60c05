/*
 * Runs an application's scenes and components: loads scenes from the build list, copies and
 * destroys object trees, and drives the lifecycle callbacks of each frame. LoadScene and Destroy
 * only record a request; Update applies a load at its start and destroys near its end, and Render
 * destroys again after drawing, so objects are not freed in the middle of a phase walk. Awake,
 * OnEnable and OnDisable are funnelled through WakeTree and SetEnabledState, whose per-component
 * flags stop repeats. Callbacks may destroy other objects, so lists that outlive a callback hold
 * control handles, whose target is null once the object is gone.
 */
#include "engine/scene/application.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <exception>
#include <stdexcept>

#include <unistd.h>

namespace engine {

namespace {
// One pointer per thread, so applications updating on different threads do not see each other as
// current.
thread_local Application* t_current = nullptr;

// Makes an application current for the lifetime of the scope. The previous pointer is put back on
// exit, also when an exception unwinds, so scopes nest: one application may run another from
// inside its own Update.
struct CurrentScope {
  Application* previous;
  LogScope log;
  DebugDrawScope draw;
  CurrentScope(Application& app, Log& l, DebugDraw& d) : previous(t_current), log(l), draw(d) { t_current = &app; }
  ~CurrentScope() { t_current = previous; }
};
}  // namespace

// The routines read the clock through lambdas, so they see the time and frame count at the moment
// of asking rather than a copy taken here.
Application::Application(ApplicationSettings settings)
    : _settings(std::move(settings)),
      _random(_settings.randomSeed),
      _routines([this] { return _time.time(); }, [this] { return _time.frameCount(); }) {
  _input.screen().width = _settings.screenWidth;
  _input.screen().height = _settings.screenHeight;
  _input.screen().dpi = _settings.dpi;
  // Build index -1 can't match an entry of the build list. The scene exists from the start, so
  // objects can be moved into it as soon as a first scene is loaded.
  _persistent = std::make_unique<Scene>(*this, "DontDestroyOnLoad", "", -1);
  _registry.SetScenes(nullptr, _persistent.get());
}

// Creates the folder on first use and then returns the stored path. _cacheMade is set only after
// success, so a call that threw tries again the next time.
const std::string& Application::temporaryCachePath() {
  if (_cacheMade) return _settings.temporaryCachePath;
  if (_settings.temporaryCachePath.empty()) {
    // Shared by the applications of the process. The process id alone would give two of them the
    // same folder; the counter makes the names end in -0, -1 and so on.
    static std::atomic<int> instances{0};
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    _settings.temporaryCachePath = ((ec ? std::filesystem::path("/tmp") : base) /
                                    ("torv-cache-" + std::to_string(::getpid()) + "-" + std::to_string(instances++)))
                                       .string();
  }
  std::error_code ec;
  std::filesystem::create_directories(_settings.temporaryCachePath, ec);
  if (ec || !std::filesystem::is_directory(_settings.temporaryCachePath))
    throw std::runtime_error("Cannot make the temporary cache folder '" + _settings.temporaryCachePath +
                             "': " + (ec ? ec.message() : "a file is in the way"));
  _cacheMade = true;
  return _settings.temporaryCachePath;
}

// Tears down in dependency order: the active scene, the persistent scene, then the services, as
// OnDisable and OnDestroy may still use a service. The scope keeps Current() pointing here for
// those callbacks.
Application::~Application() {
  CurrentScope scope(*this, _log, _debugDraw);
  // Scenes go first (their components may still reach services), then the services.
  if (_active) {
    for (auto* s : _serviceOrder) s->OnSceneUnloading(*_active);
    while (!_active->_roots.empty()) DestroyNow(*_active->_roots.back());
  }
  while (!_persistent->_roots.empty()) DestroyNow(*_persistent->_roots.back());
  // The registry lets go of both scenes before they are freed, and below, the raw pointers in
  // _serviceOrder go before the services that they point to.
  _registry.SetScenes(nullptr, nullptr);
  _active.reset();
  _persistent.reset();
  _serviceOrder.clear();
  _services.clear();
}

Application* Application::Current() { return t_current; }

void Application::RunAsCurrent(const std::function<void()>& fn) {
  CurrentScope scope(*this, _log, _debugDraw);
  fn();
}

// ---------------------------------------------------------------- build list and loading

void Application::AddSceneToBuild(std::string path, std::function<void(Scene&)> build) {
  _buildList.push_back({std::move(path), std::move(build)});
}

const std::string& Application::GetScenePathByBuildIndex(int buildIndex) const {
  if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings())
    throw std::invalid_argument("Build index " + std::to_string(buildIndex) + " is outside the build list (0 to " +
                                std::to_string(sceneCountInBuildSettings() - 1) + ")");
  return _buildList[static_cast<size_t>(buildIndex)].path;
}

// Strips the folders and the last extension: "Scenes/Level.one.scene" gives "Level.one". A dot in
// first place is no extension, so ".scene" stays whole.
std::string Application::SceneNameFromPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = file.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

// Matches the full path or the bare scene name. The first entry wins, so of two scenes with the
// same name in different folders the later one needs its path or index.
int Application::FindBuildIndex(const std::string& nameOrPath) const {
  for (size_t i = 0; i < _buildList.size(); ++i)
    if (_buildList[i].path == nameOrPath || SceneNameFromPath(_buildList[i].path) == nameOrPath)
      return static_cast<int>(i);
  return -1;
}

// Checks the index now, so a bad one throws at the caller, but leaves the load to the next Update.
// A second call before then replaces the first.
void Application::LoadScene(int buildIndex) {
  GetScenePathByBuildIndex(buildIndex);  // validates
  _pendingLoad = buildIndex;
}

void Application::LoadScene(const std::string& name) {
  int index = FindBuildIndex(name);
  if (index < 0) throw std::invalid_argument("Scene '" + name + "' is not in the build list");
  _pendingLoad = index;
}

// Swaps the active scene: unloads the old one completely, builds the new one with nothing awake,
// then joins and wakes its roots. Objects of the persistent scene are left alone.
void Application::ApplyPendingLoad() {
  if (!_pendingLoad) return;
  int index = *_pendingLoad;
  // Cleared before any callback runs, so a LoadScene made by an OnDestroy, the builder or an Awake
  // is kept for the next Update instead of being wiped here.
  _pendingLoad.reset();
  if (_active) {
    for (auto* s : _serviceOrder) s->OnSceneUnloading(*_active);
    while (!_active->_roots.empty()) DestroyNow(*_active->_roots.back());
    _registry.SetScenes(nullptr, _persistent.get());
    _active.reset();
  }
  const auto& entry = _buildList[static_cast<size_t>(index)];
  _active = std::make_unique<Scene>(*this, SceneNameFromPath(entry.path), entry.path, index);
  _registry.SetScenes(_active.get(), _persistent.get());
  for (auto* s : _serviceOrder) s->OnSceneLoading(*_active);
  // While this is set, Instantiate leaves its copies asleep; they wake below with the rest of the
  // scene, once every object has been built.
  _active->_building = true;
  // A builder that throws is logged, and the objects it made before that are still woken.
  Guard("building the scene", [&] { entry.build(*_active); });
  _active->_building = false;
  // A snapshot, because an Awake may add roots, destroy them or move them to the persistent scene
  // while the loop below runs.
  std::vector<std::shared_ptr<ObjectControl>> roots;
  for (const auto& r : _active->_roots) roots.push_back(r->control());
  // The whole scene joins its lists before the first Awake, so that each callback finds every
  // component of the scene, as a walk of it would.
  for (const auto& r : _active->_roots)
    if (r->activeInHierarchy()) JoinTree(*r);
  for (const auto& c : roots)
    if (c->target != nullptr) WakeTree(*static_cast<GameObject*>(c->target));
}

// Moves the object's whole root tree to the persistent scene. Only ownership and scene pointers
// change: no lifecycle callback runs, and an object already there is left as it is.
void Application::DontDestroyOnLoad(GameObject* object) {
  if (object == nullptr) return;
  while (object->_parent != nullptr) object = object->_parent;  // applies to the whole root
  if (object->_scene == _persistent.get() || object->_scene == nullptr) return;
  auto owned = object->_scene->Detach(object);
  if (!owned) return;
  _persistent->AdoptRoot(std::move(owned));
  SetSceneRecursive(*object, _persistent.get());
}

void Application::SetSceneRecursive(GameObject& o, Scene* scene) {
  o._scene = scene;
  for (auto& c : o._children) SetSceneRecursive(*c, scene);
}

// ---------------------------------------------------------------- objects

GameObject* Application::CreateObject(const std::string& name) {
  if (!_active) throw std::logic_error("CreateObject needs a loaded scene");
  return _active->CreateObject(name);
}

// Copies a tree in steps whose order matters: copy, redirect Refs, attach to the parent or scene,
// OnCloned on each component, and last Awake and OnEnable. Without a parent the copy becomes a
// root of the active scene.
GameObject* Application::Instantiate(const GameObject& original, Transform* parent) {
  Scene* scene = parent ? parent->gameObject().scene() : _active.get();
  if (scene == nullptr) throw std::logic_error("Instantiate needs a loaded scene");
  CloneMap map;
  std::vector<Component*> copies;
  std::unique_ptr<GameObject> copy;
  {
    // Must be alive while CopyTree runs, since it collects the Refs copied in that time; Finish
    // then hands over each slot.
    RefCloneRecorder recorder;
    copy = CopyTree(original, scene, map, copies);
    // Every Ref copied with the tree that targets an object of the original tree now targets that
    // object's copy; Refs to objects outside the tree keep their target.
    recorder.Finish([&](RefCloneRecorder::Slot& slot) {
      if (!slot || slot->target == nullptr) return;
      if (EngineObject* mapped = map.Find(slot->target)) slot = mapped->control();
    });
  }
  GameObject* raw = copy.get();
  raw->_parent = parent ? &parent->gameObject() : nullptr;
  if (parent) {
    parent->gameObject()._children.push_back(std::move(copy));
    if (!scene->_isTemplateStore) TreeChanged();
  } else {
    scene->AdoptRoot(std::move(copy));
  }
  // Runs when all Refs are redirected and the tree is attached, but before any Awake, so a
  // component can use the map to translate its own pointers to the copies.
  for (Component* c : copies) Guard("OnCloned", [&] { c->OnCloned(map); });
  // Copies made during a scene build wake with the scene. Those in a template store never wake
  // here, and inactive ones wait until they are activated.
  if (!scene->building() && !scene->_isTemplateStore && raw->activeInHierarchy()) WakeTree(*raw);
  return raw;
}

GameObject* Application::Instantiate(const GameObject& original, Vector3 position, Quaternion rotation,
                                     Transform* parent) {
  // Place before waking, so Awake and OnEnable see the final pose.
  bool wasActive = original.activeSelf();
  // CopyTree copies this flag, so the copy starts inactive and the inner Instantiate doesn't wake
  // it. The original gets its own value back on both the normal and the throwing path.
  const_cast<GameObject&>(original)._activeSelf = false;
  GameObject* copy = nullptr;
  try {
    copy = Instantiate(original, parent);
  } catch (...) {
    const_cast<GameObject&>(original)._activeSelf = wasActive;
    throw;
  }
  const_cast<GameObject&>(original)._activeSelf = wasActive;
  copy->transform().position(position);
  copy->transform().rotation(rotation);
  // Wakes the copy now that it is placed; a copy of an inactive original stays asleep.
  copy->SetActive(wasActive);
  return copy;
}

// Marks and queues the object; it's freed by the next ProcessDestroys. Null and repeated calls do
// nothing. The stamp lets RunsInPhase finish the current phase for its components before it shuts
// them out.
void Application::Destroy(GameObject* object) {
  if (object == nullptr || object->_destroyRequested) return;
  object->_destroyRequested = true;
  object->_destroyStamp = _phaseSerial;
  _pendingDestroy.push_back(object->control());
}

// Components carry no stamp: RunsInPhase rejects one as soon as it is marked, even within the
// current phase.
void Application::Destroy(Component* component) {
  if (component == nullptr || component->_destroyRequested) return;
  component->_destroyRequested = true;
  _pendingDestroy.push_back(component->control());
}

void Application::ProcessDestroys() {
  while (!_pendingDestroy.empty()) {
    // Taken out of the member first, because an OnDestroy may call Destroy and grow the queue
    // during the walk. The outer loop goes on until no such requests are left.
    auto batch = std::move(_pendingDestroy);
    _pendingDestroy.clear();
    for (const auto& control : batch) {
      EngineObject* target = control->target;
      // Already freed, for example as the child of an object earlier in the batch.
      if (target == nullptr) continue;
      if (auto* go = dynamic_cast<GameObject*>(target)) {
        DestroyNow(*go);
      } else if (auto* c = dynamic_cast<Component*>(target)) {
        DestroyComponentNow(*c);
      }
    }
  }
}

// Frees a single component: OnDisable only if OnEnable had run, OnDestroy only if Awake had. The
// reference is dangling once this returns.
void Application::DestroyComponentNow(Component& c) {
  _routines.StopAll(&c);
  if (c._enabledCalled) {
    c._enabledCalled = false;
    Guard("OnDisable", [&] { c.OnDisable(); });
  }
  if (c._awoken) Guard("OnDestroy", [&] { c.OnDestroy(); });
  // Stopped a second time because OnDisable or OnDestroy may have started new routines.
  _routines.StopAll(&c);
  GameObject& go = *c._gameObject;
  auto& list = go._components;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == &c) {
      // Held here so that the destructor runs after the list has dropped its entry, not halfway
      // through the erase.
      std::unique_ptr<Component> dying = std::move(*it);
      list.erase(it);
      break;
    }
}

// Frees a whole tree at once, last child first. On each object, every component gets its OnDisable
// before the first OnDestroy, and only then is the object unlinked from its parent or scene and
// freed.
void Application::DestroyNow(GameObject& object) {
  auto keep = object.control();
  // Children before parents.
  while (!object._children.empty()) {
    GameObject* child = object._children.back().get();
    DestroyNow(*child);
    // The recursive call normally removes the child from this list itself; this drops one that is
    // still there, so the loop always moves on.
    if (!object._children.empty() && object._children.back().get() == child) object._children.pop_back();
  }
  // Also set for objects that never went through Destroy, so a Destroy call from the callbacks
  // below won't queue this one again.
  object._destroyRequested = true;
  for (auto& c : object._components) {
    _routines.StopAll(c.get());
    if (c->_enabledCalled) {
      c->_enabledCalled = false;
      Guard("OnDisable", [&] { c->OnDisable(); });
    }
  }
  for (auto& c : object._components) {
    if (c->_awoken) Guard("OnDestroy", [&] { c->OnDestroy(); });
    _routines.StopAll(c.get());
  }
  if (keep->target == nullptr) return;
  std::unique_ptr<GameObject> owned;
  if (object._parent != nullptr) {
    auto& siblings = object._parent->_children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
      if (it->get() == &object) {
        owned = std::move(*it);
        siblings.erase(it);
        break;
      }
  } else if (object._scene != nullptr) {
    owned = object._scene->Detach(&object);
  }
  owned.reset();
}

// Searches depth first, a parent before its children, the active scene before the persistent one,
// and returns the first match. An inactive object hides its whole subtree.
GameObject* Application::Find(const std::string& name) const {
  std::function<GameObject*(GameObject&)> walk = [&](GameObject& o) -> GameObject* {
    if (!o.activeInHierarchy()) return nullptr;
    if (o.name == name) return &o;
    for (auto& c : o._children)
      if (GameObject* f = walk(*c)) return f;
    return nullptr;
  };
  for (Scene* s : {_active.get(), _persistent.get()}) {
    if (s == nullptr) continue;
    for (auto& r : s->_roots)
      if (GameObject* f = walk(*r)) return f;
  }
  return nullptr;
}

// Visits an object's components before its children. With includeInactive, disabled components and
// inactive objects are visited too, but subtrees given to Destroy are skipped either way.
void Application::WalkComponents(bool includeInactive, const std::function<void(Component&)>& fn) const {
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    if (o._destroyRequested) return;
    if (!includeInactive && !o.activeInHierarchy()) return;
    for (auto& c : o._components)
      if (!c->_destroyRequested && (includeInactive || c->_enabled)) fn(*c);
    for (auto& child : o._children) walk(*child);
  };
  for (Scene* s : {_active.get(), _persistent.get()}) {
    if (s == nullptr) continue;
    for (auto& r : s->_roots) walk(*r);
  }
}

// ---------------------------------------------------------------- lifecycle

void Application::JoinTree(GameObject& root) {
  // Tests only each object's own flag, so callers must first make sure that everything above the
  // root is active.
  std::vector<GameObject*> stack{&root};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (!o->_activeSelf) continue;
    for (auto& c : o->_components)
      if (c->_enabled && !c->_destroyRequested) _registry.Join(*c);
    for (auto& child : o->_children) stack.push_back(child.get());
  }
}

// Wakes components parents first. Each gets Awake and then OnEnable before the next one's Awake,
// but all have joined the registry by then. A disabled component still gets its Awake, without
// OnEnable.
void Application::WakeTree(GameObject& root) {
  if (!root.activeInHierarchy()) return;
  JoinTree(root);
  std::vector<std::shared_ptr<ObjectControl>> comps;
  std::function<void(GameObject&)> collect = [&](GameObject& o) {
    if (!o._activeSelf) return;
    for (auto& c : o._components) comps.push_back(c->control());
    for (auto& child : o._children) collect(*child);
  };
  collect(root);
  for (const auto& control : comps) {
    auto* c = static_cast<Component*>(control->target);
    // Tested again for each component, since the callbacks of earlier ones may have destroyed it
    // or switched its object off.
    if (c == nullptr || c->_destroyRequested || !c->_gameObject->activeInHierarchy()) continue;
    if (!c->_awoken) {
      // Set before the call, so an Awake that toggles its own object isn't entered twice, and one
      // that throws isn't repeated.
      c->_awoken = true;
      Guard("Awake", [&] { c->Awake(); });
    }
    if (control->target != nullptr) SetEnabledState(*c, true);
  }
}

// Carries a change of the root's active flag down the tree. The root is visited whatever its flag
// says, as that is what changed; a descendant switched off by its own flag was off already and
// stays so. After WakeTree, the walk finds most components settled and does nothing to them.
void Application::ActivationChanged(GameObject& root, bool nowActive) {
  if (nowActive) WakeTree(root);
  std::function<void(GameObject&, bool)> walk = [&](GameObject& o, bool isRoot) {
    if (!isRoot && !o._activeSelf) return;
    for (auto& c : o._components) SetEnabledState(*c, nowActive);
    for (auto& child : o._children) walk(*child, false);
  };
  walk(root, true);
}

// Brings one component in line with its flags, its object and its ancestors. OnEnable and
// OnDisable fire only when the wanted state differs from _enabledCalled, so repeated calls are
// harmless and the two stay paired.
void Application::SetEnabledState(Component& c, bool nowActive) {
  bool want = nowActive && c._enabled && c._gameObject->activeInHierarchy() && !c._destroyRequested;
  if (want) _registry.Join(c);
  if (want && !c._enabledCalled) {
    if (!c._awoken) {
      c._awoken = true;
      Guard("Awake", [&] { c.Awake(); });
    }
    c._enabledCalled = true;
    Guard("OnEnable", [&] { c.OnEnable(); });
  } else if (!want && c._enabledCalled) {
    c._enabledCalled = false;
    _routines.StopAll(&c);
    Guard("OnDisable", [&] { c.OnDisable(); });
  }
  // Left only once its state says so: an OnDisable may have turned it on again.
  if (!want && !Findable(c)) _registry.Leave(c);
}

// Keeps one throwing callback from ending the frame: the exception goes to the log along with the
// name of the step, and the caller carries on with the next component.
void Application::Guard(const char* what, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    _log.Exception(std::string(e.what()) + " (in " + what + ")");
  } catch (...) {
    _log.Exception(std::string("unknown exception (in ") + what + ")");
  }
}

// Enabled, not given to Destroy, on an object active in its hierarchy of which no object was given
// to Destroy before the phase `phaseSerial` began (all of them: ~0).
bool Application::RunsInPhase(const Component& c, uint64_t phaseSerial) {
  if (!c._enabled || c._destroyRequested) return false;
  const GameObject* o = c._gameObject;
  for (;; o = o->_parent) {
    // The stamp is compared strictly: an object destroyed during phase 7 still runs in phase 7 (7
    // < 7 is false) and is out from phase 8 on. A request on any ancestor counts the same way.
    if (!o->_activeSelf || (o->_destroyRequested && o->_destroyStamp < phaseSerial)) return false;
    if (o->_parent == nullptr) break;
  }
  return !o->isTemplate();
}

// Calls one method on the components of a phase. The new serial separates Destroy calls made
// during this phase from earlier ones, and the _started test keeps every phase callback behind
// Start.
void Application::RunPhase(FramePhase phase, const char* what, void (Component::*method)()) {
  const uint64_t serial = ++_phaseSerial;
  _registry.Walk(_registry.phase(phase), [&](Component& c) {
    if (c._started && RunsInPhase(c, serial)) Guard(what, [&] { (c.*method)(); });
  });
}

void Application::RunOnGUI() { RunPhase(kGUIPhase, "OnGUI", &Component::OnGUI); }

// Gives each component its single Start. One that can't run yet is passed over with _started still
// false; one whose Start throws counts as started and isn't tried again.
void Application::StartPending() {
  const uint64_t serial = ++_phaseSerial;
  _registry.Walk(_registry.pendingStart(), [&](Component& c) {
    if (c._started || !RunsInPhase(c, serial)) return;
    c._started = true;
    _registry.Started(c);
    Guard("Start", [&] { c.Start(); });
  });
}

void Application::RegisterService(std::type_index type, std::unique_ptr<ApplicationService> service) {
  ApplicationService* raw = service.get();
  _services.emplace(type, std::move(service));
  _serviceOrder.push_back(raw);
  // Stable, so services with equal order() keep the order in which they were registered.
  std::stable_sort(_serviceOrder.begin(), _serviceOrder.end(),
                   [](ApplicationService* a, ApplicationService* b) { return a->order() < b->order(); });
}

void Application::Frame(float deltaSeconds) {
  Update(deltaSeconds);
  Render();
}

// One simulation step: scene load, clock and input, platform events, fixed steps, Start, Update,
// routines, LateUpdate, destroys, UI pass. Drawing is left to Render.
void Application::Update(float deltaSeconds) {
  CurrentScope scope(*this, _log, _debugDraw);
  if (!(deltaSeconds >= 0.0f)) deltaSeconds = 0.0f;  // also rejects NaN
  // Limits how many fixed steps follow a stall: at a step of 0.02 s, a 2 second pause counts as
  // 1/3 s and costs 16 or 17 steps instead of 100.
  constexpr float kMaximumDelta = 1.0f / 3.0f;
  deltaSeconds = std::min(deltaSeconds, kMaximumDelta);

  ApplyPendingLoad();
  ++_time._frameCount;
  // The first frame doesn't advance the clock, though its delta is still reported below.
  if (_time._frameCount > 1) _time._time += deltaSeconds;
  _time._deltaTime = deltaSeconds;
  _debugDraw.BeginFrame();
  _input.Sample();

  auto services = _serviceOrder;  // a hook may create another service
  for (auto* s : services) Guard("platform events", [&] { s->OnPumpEvents(); });

  const double fixed = _time._fixedDeltaTime;
  // Catches up in whole steps, so a frame may run none or several. With a step of 0.02 and the
  // next due at 0.02, a time of 0.05 runs 0.02 and 0.04 and leaves 0.06 for later. The small
  // tolerance absorbs rounding from the repeated additions.
  while (_nextFixedTime <= _time._time + 1e-9) {
    _time._fixedTime = _nextFixedTime;
    _time._inFixedStep = true;
    RunPhase(kFixedUpdatePhase, "FixedUpdate", &Component::FixedUpdate);
    for (auto* s : services) Guard("physics step", [&] { s->OnFixedStep(static_cast<float>(fixed)); });
    _time._inFixedStep = false;
    _nextFixedTime += fixed;
  }

  // Comes after the fixed steps, so a new component gets its Start and first Update in this frame
  // but no FixedUpdate before a later one.
  StartPending();
  RunPhase(kUpdatePhase, "Update", &Component::Update);
  Guard("routines", [&] { _routines.ResumeReady(); });
  RunPhase(kLateUpdatePhase, "LateUpdate", &Component::LateUpdate);
  // Before the UI pass, so the services no longer meet objects destroyed during this frame's
  // callbacks.
  ProcessDestroys();
  // Copied again to include services created since the start of the frame.
  services = _serviceOrder;
  for (auto* s : services) Guard("UI pass", [&] { s->OnUIPass(); });
}

void Application::Render() {
  CurrentScope scope(*this, _log, _debugDraw);
  auto services = _serviceOrder;
  for (auto* s : services) Guard("render", [&] { s->OnRender(); });
  // Takes care of Destroy calls made since Update's own pass, such as those from the UI pass or
  // from drawing.
  ProcessDestroys();
}

// Copies one object and, by recursion, its children, without calling any lifecycle method. Each
// original and its copy are entered in the map, and components are listed parents first, which is
// the order in which OnCloned runs. The caller links the top object to its parent or scene.
std::unique_ptr<GameObject> Application::CopyTree(const GameObject& src, Scene* scene, CloneMap& map,
                                                  std::vector<Component*>& copies) {
  auto copy = std::make_unique<GameObject>(src.name, scene);
  copy->tag = src.tag;
  copy->layer = src.layer;
  copy->_activeSelf = src._activeSelf;
  Transform& t = copy->transform();
  t.localPosition(src.transform().localPosition());
  t.localRotation(src.transform().localRotation());
  t.localScale(src.transform().localScale());
  map.Add(&src, copy.get());
  for (const auto& c : src._components) {
    // A component waiting to be destroyed is left out, as its copy would not be in the destroy
    // queue and would live on.
    if (c->_destroyRequested) continue;
    std::unique_ptr<Component> cc = c->Clone();
    cc->_gameObject = copy.get();
    map.Add(c.get(), cc.get());
    copies.push_back(cc.get());
    copy->_components.push_back(std::move(cc));
  }
  for (const auto& child : src._children) {
    auto cc = CopyTree(*child, scene, map, copies);
    cc->_parent = copy.get();
    copy->_children.push_back(std::move(cc));
  }
  return copy;
}

}  // namespace engine

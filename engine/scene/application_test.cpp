/*
 * Runs whole Applications through Frame() in-process and checks what the frame promises: callback
 * order, deferred destruction, activation, scene loads, copying, logging and fixed-step timing.
 * Recorder components and the LoadWatcher service append strings to one trace, reached through a
 * global pointer that the fixture sets around each test. Since a requested scene is built only at
 * the start of a frame, tests call LoadScene and then Frame before they look for objects. Many
 * then clear the trace, so that the comparison covers just the step under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/application.h"

using namespace engine;

namespace {

// Global because components and services are constructed by the engine, with no way to hand them
// the fixture's vector.
std::vector<std::string>* g_trace = nullptr;

class Recorder : public Behaviour<Recorder> {
 public:
  // A plain setting, so Clone() carries it along: a copy of a "tmpl" recorder also traces as
  // "tmpl".
  std::string label = "r";
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  void Note(const char* what) {
    if (g_trace) g_trace->push_back(label + "." + what);
  }
};

struct Counter : Behaviour<Counter> {
  int updates = 0;
  void Update() override { ++updates; }
};

// The framework builds a new fixture for each test, so every trace starts empty. An Application
// local to a test body is gone before TearDown clears the pointer.
class Fixture : public ::testing::Test {
 protected:
  void SetUp() override { g_trace = &trace; }
  void TearDown() override { g_trace = nullptr; }
  std::vector<std::string> trace;
};

}  // namespace

TEST_F(Fixture, FrameOrderFollowsTheLifecycle) {
  Application app;
  app.AddSceneToBuild("tests/Main.scene", [](Scene& s) { s.CreateObject("a")->AddComponent<Recorder>(); });
  app.LoadScene(0);
  app.Frame(0.02f);
  // Not started yet during the first fixed step: FixedUpdate begins with the next one.
  EXPECT_EQ(trace, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
  trace.clear();
  // The first frame left time at 0; this one brings it to about 0.02, where the next fixed step
  // falls. Start does not come again.
  app.Frame(0.02f);
  EXPECT_EQ(trace, (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate"}));
  EXPECT_EQ(app.activeScene()->name(), "Main");
}

TEST_F(Fixture, SettingsAssignedWhileBuildingAreSeenByAwake) {
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene& s) {
    auto* r = s.CreateObject("a")->AddComponent<Recorder>();
    // Had AddComponent run Awake itself, the trace would open with "r.Awake", the default label.
    r->label = "custom";
  });
  app.LoadScene("S");
  app.Frame(0.0f);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0], "custom.Awake");
}

TEST_F(Fixture, DestroyIsDeferredAndClearsHandlesChildrenFirst) {
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene&) {});
  app.LoadScene(0);
  app.Frame(0.0f);
  GameObject* parent = app.CreateObject("parent");
  auto* pr = parent->AddComponent<Recorder>();
  pr->label = "p";
  GameObject* child = app.CreateObject("child");
  child->transform().SetParent(&parent->transform());
  child->AddComponent<Recorder>()->label = "c";
  // Refs turn false once their target is destroyed, whereas the raw pointers above dangle after
  // the next Frame, so the checks below go through Refs and Find.
  Ref<GameObject> parentRef(parent);
  Ref<Recorder> childRec(child->GetComponent<Recorder>());
  // In a live scene AddComponent delivers Awake and OnEnable at once, before the label is
  // assigned, so those notes read "r." and are dropped here.
  trace.clear();

  app.Destroy(parent);
  EXPECT_TRUE(parentRef);  // still there until the frame's end
  app.Frame(1.0f / 60);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRec);
  // Gives the index of the first match, or trace.size() when there is none, so a missing left-hand
  // entry fails the EXPECT_LT.
  auto pos = [&](const std::string& s) { return std::find(trace.begin(), trace.end(), s) - trace.begin(); };
  EXPECT_LT(pos("c.OnDestroy"), pos("p.OnDestroy"));
  EXPECT_LT(pos("c.OnDisable"), pos("c.OnDestroy"));
  EXPECT_EQ(app.Find("child"), nullptr);
}

TEST_F(Fixture, ObjectsCreatedDuringUpdateStartNextFrame) {
  struct Spawner : Behaviour<Spawner> {
    bool spawned = false;
    void Update() override {
      // Without this flag each later frame would add another object.
      if (spawned) return;
      spawned = true;
      app().CreateObject("spawned")->AddComponent<Counter>();
    }
  };
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene& s) { s.CreateObject("spawner")->AddComponent<Spawner>(); });
  app.LoadScene(0);
  app.Frame(0.0f);
  auto* counter = app.FindObjectOfType<Counter>();
  ASSERT_NE(counter, nullptr);
  // The object already exists and can be found, but it joined during the Update pass, so its Start
  // and first Update wait for the next frame.
  EXPECT_EQ(counter->updates, 0);
  app.Frame(0.0f);
  EXPECT_EQ(counter->updates, 1);
}

TEST_F(Fixture, DeactivationDisablesAndSkipsUpdates) {
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene&) {});
  app.LoadScene(0);
  app.Frame(0.0f);
  GameObject* o = app.CreateObject("o");
  auto* c = o->AddComponent<Counter>();
  app.Frame(0.0f);
  o->SetActive(false);
  app.Frame(0.0f);
  // The single update comes from the frame before SetActive(false); the frame after it added none.
  EXPECT_EQ(c->updates, 1);
  EXPECT_EQ(app.FindObjectOfType<Counter>(), nullptr);
  EXPECT_EQ(app.FindObjectOfType<Counter>(true), c);
  o->SetActive(true);
  app.Frame(0.0f);
  EXPECT_EQ(c->updates, 2);
}

TEST_F(Fixture, DeactivatingAParentDisablesItsSubtreeAndReactivatingEnablesIt) {
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene&) {});
  app.LoadScene(0);
  app.Frame(0.0f);
  GameObject* parent = app.CreateObject("p");
  parent->AddComponent<Recorder>()->label = "p";
  GameObject* child = app.CreateObject("c");
  child->transform().SetParent(&parent->transform());
  child->AddComponent<Recorder>()->label = "c";
  GameObject* off = app.CreateObject("off");
  off->transform().SetParent(&parent->transform());
  // Deactivated before its Recorder is added, so that component never wakes and has no OnEnable to
  // balance with an OnDisable.
  off->SetActive(false);
  off->AddComponent<Recorder>()->label = "off";
  trace.clear();
  parent->SetActive(false);
  // No Frame call is needed: SetActive delivers the callbacks before it returns, parent first.
  EXPECT_EQ(trace, (std::vector<std::string>{"p.OnDisable", "c.OnDisable"}));
  trace.clear();
  parent->SetActive(true);
  EXPECT_EQ(trace, (std::vector<std::string>{"p.OnEnable", "c.OnEnable"}));  // "off" stays asleep
}

TEST_F(Fixture, SceneLoadReplacesObjectsButKeepsPersistentOnes) {
  Application app;
  app.AddSceneToBuild("A.scene", [](Scene& s) {
    s.CreateObject("keeper")->AddComponent<Counter>();
    s.CreateObject("local");
  });
  app.AddSceneToBuild("dir/B.scene", [](Scene& s) { s.CreateObject("b"); });
  app.LoadScene(0);
  app.Frame(0.0f);
  // Must come before the load is applied, or "keeper" would be destroyed along with "local".
  app.DontDestroyOnLoad(app.Find("keeper"));
  Ref<GameObject> local(app.Find("local"));
  // The name is the file name without folder or extension, so "B" finds "dir/B.scene", the second
  // entry added and thus index 1.
  app.LoadScene("B");
  app.Frame(0.0f);
  EXPECT_EQ(app.activeScene()->name(), "B");
  EXPECT_EQ(app.activeScene()->buildIndex(), 1);
  EXPECT_FALSE(local);
  EXPECT_NE(app.Find("keeper"), nullptr);
  EXPECT_NE(app.Find("b"), nullptr);
  // Bad requests throw at the call itself, not in the next Frame.
  EXPECT_THROW(app.LoadScene("Nope"), std::invalid_argument);
  EXPECT_THROW(app.LoadScene(7), std::invalid_argument);
}

TEST_F(Fixture, InstantiateCopiesSettingsAndChildrenAndRetargetsRefs) {
  struct Holder : Behaviour<Holder> {
    Ref<GameObject> target;
  };
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene&) {});
  app.LoadScene(0);
  app.Frame(0.0f);
  GameObject* tmpl = app.activeScene()->CreateTemplate("thing");
  tmpl->tag = "Player";
  GameObject* child = app.activeScene()->CreateTemplate("child");
  child->transform().SetParent(&tmpl->transform());
  child->transform().localPosition({0, 1, 0});
  auto* r = tmpl->AddComponent<Recorder>();
  r->label = "tmpl";
  // Points inside the tree about to be copied, so the copy's Ref must follow to the copied child
  // and not stay on this one.
  tmpl->AddComponent<Holder>()->target = Ref<GameObject>(child);
  EXPECT_TRUE(trace.empty());  // templates take no part in the lifecycle

  // The given position replaces the root's pose while the child keeps its local (0, 1, 0), which
  // puts it at (5, 1, 0) in the world.
  GameObject* copy = app.Instantiate(*tmpl, {5, 0, 0}, Quaternion::identity());
  EXPECT_EQ(copy->tag, "Player");
  ASSERT_EQ(copy->children().size(), 1u);
  EXPECT_EQ(copy->children()[0]->transform().position(), (Vector3{5, 1, 0}));
  EXPECT_EQ(copy->GetComponent<Holder>()->target.get(), copy->children()[0].get());
  EXPECT_EQ(trace, (std::vector<std::string>{"tmpl.Awake", "tmpl.OnEnable"}));
}

TEST_F(Fixture, ExceptionInAComponentIsLoggedAndTheFrameGoesOn) {
  struct Thrower : Behaviour<Thrower> {
    void Update() override { throw std::runtime_error("boom"); }
  };
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene& s) {
    // Added before the Counter, so in scene order the throw comes first and the Counter's update
    // proves that the same pass continued.
    s.CreateObject("t")->AddComponent<Thrower>();
    s.CreateObject("c")->AddComponent<Counter>();
  });
  std::vector<std::string> lines;
  auto sub = app.log().logMessageReceived().Subscribe(
      [&](const std::string& m, const std::string&, LogType t) { if (t == LogType::Exception) lines.push_back(m); });
  app.LoadScene(0);
  app.Frame(0.0f);
  EXPECT_EQ(app.FindObjectOfType<Counter>()->updates, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("boom"), std::string::npos);
}

TEST_F(Fixture, StaticsAreSeparatePerApplication) {
  struct Shared {
    int value = 0;
  };
  Application a, b;
  // Statics creates the Shared on first use, one per Application, so b gets its own with value 0.
  a.Statics<Shared>().value = 3;
  EXPECT_EQ(b.Statics<Shared>().value, 0);
  EXPECT_EQ(a.Statics<Shared>().value, 3);
}

TEST_F(Fixture, FixedStepsKeepPaceWithTime) {
  struct FixedCounter : Behaviour<FixedCounter> {
    int steps = 0;
    void FixedUpdate() override { ++steps; }
  };
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene& s) { s.CreateObject("f")->AddComponent<FixedCounter>(); });
  app.LoadScene(0);
  // A frame of about 0.0167 s is shorter than the 0.02 s step, so some frames run no fixed step:
  // 50 steps spread over 60 advancing frames.
  for (int i = 0; i < 61; ++i) app.Frame(1.0f / 60);
  // Time reaches 1 s after 61 frames; steps at 0.02, ..., 1.0 (the one at 0 precedes Start).
  EXPECT_NEAR(app.time().time(), 1.0, 1e-6);
  EXPECT_EQ(app.FindObjectOfType<FixedCounter>()->steps, 50);
}

namespace {

// Notes each scene load as services see it: the scene going and the one coming, still empty.
struct LoadWatcher : ApplicationService {
  // Service<T>() constructs T from the Application, so this signature is required even though the
  // argument goes unused.
  explicit LoadWatcher(Application&) {}
  void OnSceneUnloading(Scene& scene) override {
    if (g_trace) g_trace->push_back("unloading " + scene.name());
  }
  void OnSceneLoading(Scene& scene) override {
    if (g_trace) g_trace->push_back("loading " + scene.name() + " with " + std::to_string(scene.rootObjects().size()));
  }
};

}  // namespace

TEST_F(Fixture, ServicesSeeANewSceneBeforeItsBuilderAndComponentsRun) {
  Application app(ApplicationSettings{});
  // Services come into being on first use; without this call no watcher would be there to see the
  // loads.
  app.Service<LoadWatcher>();
  app.AddSceneToBuild("tests/A.scene", [](Scene& s) { s.CreateObject("a")->AddComponent<Recorder>()->label = "a"; });
  app.AddSceneToBuild("tests/B.scene", [](Scene& s) { s.CreateObject("b")->AddComponent<Recorder>()->label = "b"; });
  app.LoadScene(0);
  app.Frame(1.0f / 60);
  app.LoadScene(1);
  trace.clear();
  app.Frame(1.0f / 60);
  ASSERT_GE(trace.size(), 4u);
  // The unloading hook still finds the old objects alive; they are disabled and destroyed next,
  // and only then is the new scene announced, with 0 root objects because its builder has not run.
  EXPECT_EQ(trace[0], "unloading A");
  EXPECT_EQ(trace[1], "a.OnDisable");
  EXPECT_EQ(trace[2], "a.OnDestroy");
  EXPECT_EQ(trace[3], "loading B with 0");
  EXPECT_EQ(trace[4], "b.Awake");
}

// The order guarantees of engine/scene/component.h: the order of callbacks across objects, and
// what a phase does when the tree changes under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/application.h"

using namespace engine;

namespace {

std::vector<std::string>* g_trace = nullptr;

void Note(const std::string& line) {
  if (g_trace) g_trace->push_back(line);
}

class Recorder : public Behaviour<Recorder> {
 public:
  std::string label = "r";
  void Awake() override { Note(label + ".Awake"); }
  void OnEnable() override { Note(label + ".OnEnable"); }
  void Start() override { Note(label + ".Start"); }
  void Update() override { Note(label + ".Update"); }
  void LateUpdate() override { Note(label + ".LateUpdate"); }
  void OnDisable() override { Note(label + ".OnDisable"); }
};

// Runs `action` in its Update of the frame it is armed for.
class Actor : public Behaviour<Actor> {
 public:
  std::function<void(Application&)> action;
  void Update() override {
    Note("actor.Update");
    if (!action) return;
    auto run = std::move(action);
    action = nullptr;
    run(app());
  }
};

class FrameOrder : public ::testing::Test {
 protected:
  void SetUp() override { g_trace = &trace; }
  void TearDown() override { g_trace = nullptr; }

  // The lines of `trace` whose callback is one of `kinds` (".Update", ...).
  std::vector<std::string> Only(std::initializer_list<const char*> kinds) const {
    std::vector<std::string> out;
    for (const auto& line : trace)
      for (const char* k : kinds)
        if (line.size() > std::string(k).size() && line.ends_with(k)) out.push_back(line);
    return out;
  }
  std::vector<std::string> trace;
};

Recorder* AddRecorder(GameObject* o, const std::string& label) {
  auto* r = o->AddComponent<Recorder>();
  r->label = label;
  return r;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(FrameOrder, CallbacksFollowSceneOrderAcrossObjects) {
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene& s) {
    GameObject* a = s.CreateObject("a");
    AddRecorder(a, "a");
    GameObject* b = s.CreateObject("b");
    AddRecorder(b, "b");
    GameObject* a1 = s.CreateObject("a1");
    a1->transform().SetParent(&a->transform());
    AddRecorder(a1, "a1");
  });
  app.LoadScene(0);
  app.Frame(1.0f / 60);
  // Each component gets Awake then OnEnable before the next one is woken; depth first.
  EXPECT_EQ(Only({".Awake", ".OnEnable"}),
            (Lines{"a.Awake", "a.OnEnable", "a1.Awake", "a1.OnEnable", "b.Awake", "b.OnEnable"}));
  EXPECT_EQ(Only({".Start"}), (Lines{"a.Start", "a1.Start", "b.Start"}));
  EXPECT_EQ(Only({".Update"}), (Lines{"a.Update", "a1.Update", "b.Update"}));

  // Order is the tree's, not the order of creation: a component added to an early object runs
  // before later objects; a child added later runs right after its parent's subtree so far;
  // objects kept across loads run after the active scene's.
  GameObject* a = app.Find("a");
  GameObject* b = app.Find("b");
  app.DontDestroyOnLoad(a);
  AddRecorder(b, "b.second");
  GameObject* b1 = app.CreateObject("b1");
  b1->transform().SetParent(&b->transform());
  AddRecorder(b1, "b1");
  GameObject* c = app.CreateObject("c");
  AddRecorder(c, "c");
  app.Frame(1.0f / 60);
  trace.clear();
  app.Frame(1.0f / 60);
  EXPECT_EQ(Only({".Update"}),
            (Lines{"b.Update", "b.second.Update", "b1.Update", "c.Update", "a.Update", "a1.Update"}));
  EXPECT_EQ(Only({".LateUpdate"}), (Lines{"b.LateUpdate", "b.second.LateUpdate", "b1.LateUpdate", "c.LateUpdate",
                                          "a.LateUpdate", "a1.LateUpdate"}));
}

namespace {

struct MidPhaseCase {
  const char* name;
  bool targetStartsDisabled;
  std::function<void(Application&, GameObject& target)> action;
  Lines sameFrame;  // Start, Update and LateUpdate lines of the frame of the change
  Lines nextFrame;
};

}  // namespace

// Scene order: "early", then "first" with the actor, then "t". The actor changes the tree in its
// Update of the second frame.
TEST_F(FrameOrder, AChangeDuringAPhaseTakesEffectAsDocumented) {
  const Lines untouched = {"actor.Update", "t.Update", "t.LateUpdate"};
  const std::vector<MidPhaseCase> cases = {
      {"disable",
       false,
       [](Application&, GameObject& t) { t.GetComponent<Recorder>()->enabled(false); },
       {"actor.Update"},
       {"actor.Update"}},
      {"deactivate",
       false,
       [](Application&, GameObject& t) { t.SetActive(false); },
       {"actor.Update"},
       {"actor.Update"}},
      {"destroy the component",
       false,
       [](Application& app, GameObject& t) { app.Destroy(t.GetComponent<Recorder>()); },
       {"actor.Update"},
       {"actor.Update"}},
      // Destroying an object takes its components out of the phases that begin after the call.
      {"destroy the object",
       false,
       [](Application& app, GameObject& t) { app.Destroy(&t); },
       {"actor.Update", "t.Update"},
       {"actor.Update"}},
      {"disable and enable again", false,
       [](Application&, GameObject& t) {
         t.GetComponent<Recorder>()->enabled(false);
         t.GetComponent<Recorder>()->enabled(true);
       },
       untouched, untouched},
      // Enabled during Update: started at the next frame.
      {"enable",
       true,
       [](Application&, GameObject& t) { t.GetComponent<Recorder>()->enabled(true); },
       {"actor.Update"},
       {"t.Start", "actor.Update", "t.Update", "t.LateUpdate"}},
      // Moved before the actor in scene order: it keeps its turn in the running phase.
      {"reparent earlier",
       false,
       [](Application& app, GameObject& t) { t.transform().SetParent(&app.Find("early")->transform()); },
       untouched,
       {"t.Update", "actor.Update", "t.LateUpdate"}},
      {"reparent under an inactive object",
       false,
       [](Application& app, GameObject& t) {
         GameObject* off = app.CreateObject("off");
         off->SetActive(false);
         t.transform().SetParent(&off->transform());
       },
       {"actor.Update"},
       {"actor.Update"}},
      {"add an object",
       false,
       [](Application& app, GameObject&) { AddRecorder(app.CreateObject("n"), "n"); },
       untouched,
       {"n.Start", "actor.Update", "t.Update", "n.Update", "t.LateUpdate", "n.LateUpdate"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Application app;
    bool startsDisabled = c.targetStartsDisabled;
    app.AddSceneToBuild("S.scene", [startsDisabled](Scene& s) {
      s.CreateObject("early");
      s.CreateObject("first")->AddComponent<Actor>();
      AddRecorder(s.CreateObject("t"), "t")->enabled(!startsDisabled);
    });
    app.LoadScene(0);
    app.Frame(1.0f / 60);
    GameObject* target = app.Find("t");
    ASSERT_NE(target, nullptr);
    Actor* actor = app.Find("first")->GetComponent<Actor>();
    actor->action = [&c, target](Application& a) { c.action(a, *target); };
    trace.clear();
    app.Frame(1.0f / 60);
    EXPECT_EQ(Only({".Start", ".Update", ".LateUpdate"}), c.sameFrame);
    trace.clear();
    app.Frame(1.0f / 60);
    EXPECT_EQ(Only({".Start", ".Update", ".LateUpdate"}), c.nextFrame);
  }
}

TEST_F(FrameOrder, ReparentingIntoAndOutOfAnInactiveParentDisablesAndEnables) {
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene& s) {
    s.CreateObject("off")->SetActive(false);
    AddRecorder(s.CreateObject("t"), "t");
    AddRecorder(s.CreateObject("asleep"), "asleep");
  });
  app.LoadScene(0);
  app.Frame(1.0f / 60);
  GameObject* off = app.Find("off");
  ASSERT_EQ(off, nullptr);  // Find sees active objects only
  off = app.activeScene()->rootObjects()[0].get();
  GameObject* t = app.Find("t");
  GameObject* asleep = app.Find("asleep");
  asleep->SetActive(false);
  asleep->transform().SetParent(&off->transform());
  asleep->SetActive(true);  // still under an inactive parent
  trace.clear();

  t->transform().SetParent(&off->transform());
  EXPECT_EQ(trace, (Lines{"t.OnDisable"}));
  app.Frame(1.0f / 60);
  EXPECT_EQ(Only({".Update"}), Lines{});
  trace.clear();
  t->transform().SetParent(nullptr);
  EXPECT_EQ(trace, (Lines{"t.OnEnable"}));
  trace.clear();
  off->SetActive(true);
  EXPECT_EQ(trace, (Lines{"asleep.OnEnable"}));
  trace.clear();
  app.Frame(1.0f / 60);
  EXPECT_EQ(Only({".Update"}), (Lines{"asleep.Update", "t.Update"}));
}

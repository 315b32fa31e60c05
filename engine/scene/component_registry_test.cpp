/*
 * Tests that framePhases() reports the callbacks a class overrides and that ActiveComponents<T>()
 * agrees with a search of the tree. The first test compares phase masks, then runs a frame and
 * compares the calls noted in g_calls. The second plants Checker components that compare both
 * lookups inside their own callbacks while the test reparents, disables, deactivates, adds and
 * destroys around them; their counters are read at the end.
 */
#include "engine/scene/component_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/application.h"

using namespace engine;

namespace {

std::vector<std::string> g_calls;

struct UpdateOnly : Behaviour<UpdateOnly> {
  void Update() override { g_calls.push_back("UpdateOnly.Update"); }
};
struct Idle : Behaviour<Idle> {
  void Awake() override {}
};
// Overrides it cannot show to Behaviour<>: they must still be called.
class PrivateLate : public Behaviour<PrivateLate> {
  void LateUpdate() override { g_calls.push_back("PrivateLate.LateUpdate"); }
};
struct LateOnConcrete : UpdateOnly {
  void LateUpdate() override { g_calls.push_back("LateOnConcrete.LateUpdate"); }
};
// An intermediate base's override counts for the classes built on it.
struct GuiBase : Component {
  void OnGUI() override { g_calls.push_back("GuiBase.OnGUI"); }
};
// Overrides nothing itself, so its GUI phase can come only from GuiBase.
struct GuiLeaf : Behaviour<GuiLeaf, GuiBase> {};

}  // namespace

TEST(FramePhases, AreReadOffTheClassAndNeverMissAnOverride) {
  EXPECT_EQ(UpdateOnly().framePhases(), kUpdatePhase);
  EXPECT_EQ(Idle().framePhases(), 0);
  EXPECT_EQ(GuiLeaf().framePhases(), kGUIPhase);
  // Only the late bit is compared: a class may report phases it does not override, but may not
  // lose one it does.
  EXPECT_EQ(PrivateLate().framePhases() & kLateUpdatePhase, kLateUpdatePhase);
  EXPECT_EQ(LateOnConcrete().framePhases() & kLateUpdatePhase, kLateUpdatePhase);

  Application app;
  app.AddSceneToBuild("S.scene", [](Scene& s) {
    GameObject* o = s.CreateObject("o");
    o->AddComponent<PrivateLate>();
    o->AddComponent<LateOnConcrete>();
    o->AddComponent<GuiLeaf>();
  });
  app.LoadScene(0);
  g_calls.clear();
  app.Frame(1.0f / 60);
  app.RunOnGUI();
  // UpdateOnly.Update comes from LateOnConcrete, which inherits it. The Update phase ends before
  // the LateUpdate calls, which follow the order the components were added in.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"UpdateOnly.Update", "PrivateLate.LateUpdate",
                                               "LateOnConcrete.LateUpdate", "GuiBase.OnGUI"}));
}

namespace {

struct Widget : Behaviour<Widget> {};
struct FancyWidget : Behaviour<FancyWidget, Widget> {};

// In each callback, compares the registered list of widgets with a walk of the tree.
struct Checker : Behaviour<Checker> {
  static inline int mismatches = 0;
  static inline int checks = 0;
  void Check() {
    ++checks;
    // The results are compared element by element, so a wrong order counts as a mismatch too.
    if (app().ActiveComponents<Widget>() != app().FindObjectsOfType<Widget>()) ++mismatches;
  }
  void Awake() override { Check(); }
  void OnEnable() override { Check(); }
  void Start() override { Check(); }
  void Update() override { Check(); }
  void OnDisable() override { Check(); }
  void OnDestroy() override { Check(); }
};

}  // namespace

TEST(ActiveComponents, FindWhatAWalkOfTheTreeFinds) {
  // The counters are static and shared by all Checkers, so they are cleared before the run.
  Checker::mismatches = Checker::checks = 0;
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene& s) {
    s.CreateObject("checker")->AddComponent<Checker>();  // wakes before the widgets after it
    GameObject* a = s.CreateObject("a");
    a->AddComponent<Widget>();
    GameObject* b = s.CreateObject("b");
    b->AddComponent<FancyWidget>();
    GameObject* a1 = s.CreateObject("a1");
    a1->transform().SetParent(&a->transform());
    a1->AddComponent<Widget>();
    a1->AddComponent<Checker>();
    EXPECT_EQ(s.app().ActiveComponents<Widget>().size(), 3u);  // while the scene is built too
  });
  app.LoadScene(0);
  app.Frame(1.0f / 60);
  GameObject* a = app.Find("a");
  GameObject* b = app.Find("b");
  auto widgets = app.ActiveComponents<Widget>();
  ASSERT_EQ(widgets.size(), 3u);
  // b was created before a1 but comes last, because a1 sits under a and the order is depth first.
  EXPECT_EQ(widgets[0]->name(), "a");
  EXPECT_EQ(widgets[1]->name(), "a1");
  EXPECT_EQ(widgets[2]->name(), "b");

  // Changes of every kind, each followed by a frame; the checkers compare in every callback.
  b->transform().SetParent(&a->transform());
  app.Frame(1.0f / 60);
  EXPECT_EQ(app.ActiveComponents<Widget>().back()->name(), "b");
  a->GetComponent<Widget>()->enabled(false);
  app.Frame(1.0f / 60);
  b->SetActive(false);
  app.Frame(1.0f / 60);
  b->SetActive(true);
  a->AddComponent<FancyWidget>();
  app.Destroy(app.Find("a1")->GetComponent<Widget>());
  app.Frame(1.0f / 60);
  app.Destroy(b);
  // a's first widget is disabled, a1's was destroyed, and b leaves the result at the Destroy call,
  // although the object exists until the frame ends.
  EXPECT_EQ(app.ActiveComponents<Widget>().size(), 1u);  // only a's second widget
  app.Frame(1.0f / 60);
  app.DontDestroyOnLoad(a);
  GameObject* late = app.CreateObject("late");
  late->AddComponent<Widget>();
  late->AddComponent<Checker>();
  app.Frame(1.0f / 60);
  EXPECT_EQ(app.ActiveComponents<Widget>().front()->name(), "late");  // active scene first
  app.Destroy(a);
  app.Frame(1.0f / 60);
  // Zero mismatches would also hold if no callback had run, so the number of checks is tested as
  // well.
  EXPECT_GT(Checker::checks, 20);
  EXPECT_EQ(Checker::mismatches, 0);
}

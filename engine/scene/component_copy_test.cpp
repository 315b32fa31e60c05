// Template copies: settings copy member-wise, Refs into the copied tree follow the copy, run-time
// members start empty, and two copies never share anything.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/application.h"

using namespace engine;

namespace {

struct Marker : Behaviour<Marker> {
  int id = 0;
};

struct Settings {
  std::string label;
  Ref<GameObject> anchor;
};

// One member of each kind a component can hold.
struct Everything : Behaviour<Everything> {
  float speed = 1.0f;                      // a plain setting
  Ref<GameObject> inside;                  // an object inside the copied tree
  Ref<GameObject> outside;                 // an object outside it
  std::vector<Ref<GameObject>> list;       // Refs inside a vector setting
  Settings nested;                         // a Ref inside a struct of settings
  Ref<Marker> childComponent;              // a component on a child
  Event<int> changed;                      // listeners are not copied
  Transient<std::unique_ptr<int>> owned;   // run-time: empty in a copy
  Transient<Subscription> subscription;    // run-time, move-only
  Transient<bool> running;                 // run-time scalar
  Transient<std::vector<Ref<GameObject>>> spawned;  // run-time Refs: not copied at all
};

class ComponentCopy : public ::testing::Test {
 protected:
  // Builds the template tree root, child, grandchild, with a Marker of id 7 on the grandchild, and
  // one ordinary object outside that tree. The objects belong to the scene, so the fixture keeps
  // plain pointers to them.
  void SetUp() override {
    app.AddSceneToBuild("S.scene", [](Scene&) {});
    app.LoadScene(0);
    app.Frame(0.0f);
    Scene& scene = *app.activeScene();
    outsider = scene.CreateObject("outsider");
    tmpl = scene.CreateTemplate("root");
    child = scene.CreateTemplate("child");
    child->transform().SetParent(&tmpl->transform());
    grandchild = scene.CreateTemplate("grandchild");
    grandchild->transform().SetParent(&child->transform());
    grandchild->AddComponent<Marker>()->id = 7;

    e = tmpl->AddComponent<Everything>();
    e->speed = 2.5f;
    e->inside = Ref<GameObject>(grandchild);
    e->outside = Ref<GameObject>(outsider);
    // One target below the root, one outside the tree and the root itself, so a single vector
    // covers both the Refs that must move to the copy and the one that must stay.
    e->list = {Ref<GameObject>(child), Ref<GameObject>(outsider), Ref<GameObject>(tmpl)};
    e->nested = {"nested", Ref<GameObject>(child)};
    e->childComponent = Ref<Marker>(grandchild->GetComponent<Marker>());
    // The run-time members get non-empty values (42, a live subscription, true, one entry),
    // because an empty member in the copy proves nothing if the template's was empty too.
    e->owned = std::make_unique<int>(42);
    // The listener counts into the fixture, so an event of a copy that still reached the
    // template's listener would show up in templateCalls.
    e->subscription = e->changed.Subscribe([this](int) { ++templateCalls; });
    e->running = true;
    e->spawned.push_back(Ref<GameObject>(outsider));
  }

  // Looks at direct children only and returns the first with that name, or nullptr. Reaching the
  // grandchild therefore takes two nested calls.
  static GameObject* ChildOf(GameObject* o, const std::string& name) {
    for (const auto& c : o->children())
      if (c->name == name) return c.get();
    return nullptr;
  }

  Application app;
  GameObject* outsider = nullptr;
  GameObject* tmpl = nullptr;
  GameObject* child = nullptr;
  GameObject* grandchild = nullptr;
  Everything* e = nullptr;
  int templateCalls = 0;
};

TEST_F(ComponentCopy, EachMemberKindCopiesAsItShould) {
  GameObject* copy = app.Instantiate(*tmpl);
  auto* c = copy->GetComponent<Everything>();
  GameObject* copyChild = ChildOf(copy, "child");
  // ASSERT leaves the test here on a null child, since the next ChildOf call would dereference it.
  ASSERT_NE(copyChild, nullptr);
  GameObject* copyGrandchild = ChildOf(copyChild, "grandchild");
  ASSERT_NE(copyGrandchild, nullptr);

  // Each row compares object identity, not contents: a Ref still aimed at the template's child
  // would fail even though both children are named "child". The member text is printed with a
  // failing row.
  struct Case {
    const char* member;
    const GameObject* got;
    const GameObject* want;
  };
  const Case cases[] = {
      {"inside", c->inside.get(), copyGrandchild},
      {"outside", c->outside.get(), outsider},
      {"list[0] (child)", c->list[0].get(), copyChild},
      {"list[1] (outside)", c->list[1].get(), outsider},
      {"list[2] (root itself)", c->list[2].get(), copy},
      {"nested.anchor", c->nested.anchor.get(), copyChild},
      {"childComponent's object", &c->childComponent->gameObject(), copyGrandchild},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.member;

  EXPECT_EQ(c->speed, 2.5f);
  EXPECT_EQ(c->nested.label, "nested");
  // Reads 7 through the copied Ref, which shows that the Marker on the copied grandchild kept its
  // setting.
  EXPECT_EQ(c->childComponent->id, 7);
  EXPECT_EQ(c->owned.get(), nullptr);
  EXPECT_FALSE(c->subscription.Active());
  EXPECT_FALSE(c->running);
  EXPECT_TRUE(c->spawned.empty());
  EXPECT_EQ(c->changed.SubscriberCount(), 0u);

  // The template keeps its own state and targets.
  EXPECT_EQ(*e->owned, 42);
  EXPECT_TRUE(e->running);
  EXPECT_EQ(e->inside.get(), grandchild);
  EXPECT_EQ(e->list[0].get(), child);
  // Firing the copy's event must leave the count at 0; a listener list shared with the template
  // would make it 1.
  c->changed.Invoke(1);
  EXPECT_EQ(templateCalls, 0);
}

// Each copy must point into its own tree, and changing one must not reach the other: after a's
// list is cleared and its speed set to 9, b still has 3 entries and 2.5.
TEST_F(ComponentCopy, TwoCopiesAreIndependent) {
  GameObject* first = app.Instantiate(*tmpl);
  GameObject* second = app.Instantiate(*tmpl);
  auto* a = first->GetComponent<Everything>();
  auto* b = second->GetComponent<Everything>();
  EXPECT_NE(a->inside.get(), b->inside.get());
  EXPECT_EQ(a->inside.get(), ChildOf(ChildOf(first, "child"), "grandchild"));
  EXPECT_EQ(b->inside.get(), ChildOf(ChildOf(second, "child"), "grandchild"));
  a->list.clear();
  a->speed = 9;
  EXPECT_EQ(b->list.size(), 3u);
  EXPECT_EQ(b->speed, 2.5f);
}

// Here the source's Refs already point into the first copy, so they must be mapped from the first
// tree to the second. A Ref left on the first copy's child would fail, while the outside target
// stays the same through both generations.
TEST_F(ComponentCopy, ACopyOfACopyPointsIntoItsOwnTree) {
  GameObject* first = app.Instantiate(*tmpl);
  GameObject* second = app.Instantiate(*first);
  auto* b = second->GetComponent<Everything>();
  EXPECT_EQ(b->nested.anchor.get(), ChildOf(second, "child"));
  EXPECT_EQ(b->outside.get(), outsider);
}

// Arithmetic and member calls go through to the held value (3 + 2 gives 5, "abc" plus "d" gives
// "abcd"), yet constructing from another Transient yields 0 or an empty string.
TEST(Transient, ScalarsAndClassesBehaveLikeTheirValue) {
  Transient<int> count = 3;
  count = count + 2;
  EXPECT_EQ(count, 5);
  Transient<int> copied(count);
  EXPECT_EQ(copied, 0);
  Transient<std::string> text = std::string("abc");
  text += "d";
  EXPECT_EQ(text, "abcd");
  Transient<std::string> textCopy(text);
  EXPECT_TRUE(textCopy.empty());
  textCopy = text;  // assigning a Transient gives an empty value too
  EXPECT_TRUE(textCopy.empty());
}

}  // namespace

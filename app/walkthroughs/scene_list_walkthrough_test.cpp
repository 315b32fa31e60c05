// The scene list as a new user meets it: the side panel lists the scenes by title, a click on an
// entry of the phone's list opens that scene, whose guide then fills the panel, and B brings the
// list back.
#include <gtest/gtest.h>

#include "app/guides.h"
#include "app/walkthroughs/walkthrough.h"

using torv::walkthrough::Context;

TEST(SceneListWalkthrough, OpensAScenePickedFromThePanelAndComesBack) {
  torv::walkthrough::Walkthrough w({.scene = "", .phones = 1});
  w.Step("the panel lists the hit tester", 5, [](Context& c) {
    for (const auto& entry : c.Panel(0).scenes)
      if (entry.name == "HitTester") return true;
    return false;
  });
  w.Step("scroll the list until the scene shows", 240, [](Context& c) {
    if (c.ScreenShows(0, "HitTester.scene")) return true;
    c.Wheel(0, 1);
    return false;
  });
  w.Step("tap it", 1, [](Context& c) { return c.TapLabel(0, "HitTester.scene"); });
  w.Step("the scene opens", 60, [](Context& c) {
    return c.Phone(0).activeScene() != nullptr && c.Phone(0).activeScene()->name() == "HitTester";
  });
  w.Step("press B", 1, [](Context& c) {
    c.Key(0, SDLK_b);
    return true;
  });
  w.Step("the list is back", 60, [](Context& c) { return c.Phone(0).activeScene()->buildIndex() == 0; });
  EXPECT_TRUE(w.Run()) << w.failure();
}

// The hit tester as a new user tries it, following the side panel: wait for the planes, look down
// if asked, click the floor where the panel says, and the cube stands on the floor (checked in
// the scene: its base at the room floor's height, not on the table top's plane in front of it).
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "app/walkthroughs/walkthrough.h"
#include "arplatform/ar_session_manager.h"
#include "understanding/anchors/ar_hit_tester.h"

using torv::walkthrough::Context;

namespace {

// Where on the screen the panel's words point, as a user reads them.
bool PlaceOf(const std::string& text, engine::Vector2& fraction) {
  const size_t at = text.find("Tap the floor at the ");
  if (at == std::string::npos) return false;
  const std::string where = text.substr(at);
  fraction = {0.5f, 0.55f};
  if (where.find("bottom") != std::string::npos) fraction.y = 0.87f;
  else if (where.find("lower") != std::string::npos) fraction.y = 0.72f;
  if (where.find("left") != std::string::npos) fraction.x = 0.25f;
  else if (where.find("right") != std::string::npos) fraction.x = 0.75f;
  return true;
}

}  // namespace

TEST(HitTesterWalkthrough, ThePanelLeadsToACubeStandingOnTheFloor) {
  torv::walkthrough::Walkthrough w({.scene = "HitTester", .phones = 1, .shots = "/tmp/torv-walkthrough-hit-tester"});
  engine::Vector2 place;
  int looked = 0;
  w.Step("wait for planes until the panel says where to tap the floor", 600, [&](Context& c) {
    if (PlaceOf(c.NextStep(0).text, place)) return true;
    if ((c.PanelSays(0, "Look down") || c.PanelSays(0, "Look around")) && looked++ < 30) c.Look(0, {0, 6});
    return false;
  });
  w.Step("click the floor there", 1, [&](Context& c) {
    c.TapScreen(0, place);
    return true;
  });
  w.Step("the panel says the cube stands on the floor", 60, [](Context& c) {
    if (c.NextStep(0).tone == shell::StepTone::Problem) throw std::runtime_error("the tap missed: " + c.NextStep(0).text);
    return c.NextStep(0).tone == shell::StepTone::Done && c.PanelSays(0, "The cube stands on the floor");
  });
  w.Step("the cube's base is at the floor's height", 1, [](Context& c) {
    engine::Application& phone = c.Phone(0);
    auto* tester = phone.FindObjectOfType<Korvel::TORVExamples::ARHitTester>();
    auto* sessionManager = phone.FindObjectOfType<arplatform::ARSessionManager>();
    if (tester == nullptr || sessionManager == nullptr || !sessionManager->session()) return false;
    EXPECT_EQ(tester->placedObjects().size(), 1u);
    if (tester->placedObjects().empty() || !tester->placedObjects()[0]) return false;
    const engine::Vector3 inRoom =
        sessionManager->session()->sessionToWorld().MultiplyPoint3x4(tester->placedObjects()[0]->transform().position());
    EXPECT_NEAR(inRoom.y, 0.0f, 0.01f) << "the room's floor is at height 0";
    return true;
  });
  w.Step("picture", 2, [](Context& c) {
    c.Screenshot("hit-tester-done");
    return true;
  });
  EXPECT_TRUE(w.Run()) << w.failure();
}

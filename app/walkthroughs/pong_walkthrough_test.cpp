// Pong as two new users play it in the window, following the side panel: both press Join (the
// first phone hosts), each turns to the shoe as its panel says and steps left and right until it
// is Stable, the host presses Home and taps the middle of its screen to place the court, then
// Start; then each player steps the way its panel says to meet the ball until one of them hits it.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "app/walkthroughs/shared_ar_steps.h"
#include "app/walkthroughs/walkthrough.h"

using torv::walkthrough::Context;
using torv::walkthrough::FollowTheShoeHint;

namespace {

// Until the panel reads "Stable…" (this phone is in the shared space), follow its shoe hints;
// while tracking is limited, hold still.
bool LocalizeByThePanel(Context& c, int phone, int& swayFrame) {
  if (c.NextStep(phone).text.rfind("Stable", 0) == 0) return true;
  FollowTheShoeHint(c, phone, swayFrame);
  return false;
}

// One frame of doing what the panel says while the ball runs: step the way it names.
void MeetTheBall(Context& c, int phone) {
  if (c.PanelSays(phone, "step right")) c.Move(phone, SDLK_d);
  if (c.PanelSays(phone, "step left")) c.Move(phone, SDLK_a);
}

bool SomeoneHit(Context& c) {
  for (int phone : {0, 1})
    if (c.ScreenShows(phone, "hit the ball") || c.ScreenShows(phone, "hits the ball")) return true;
  return false;
}

}  // namespace

TEST(PongWalkthrough, TwoPlayersJoinLocalizePlaceTheCourtAndHitTheBall) {
  torv::walkthrough::Walkthrough w({.scene = "Pong", .phones = 2, .shots = "/tmp/torv-walkthrough-pong"});
  w.Step("the downloads finish and both panels say to press Join", 900,
         [](Context& c) { return c.PanelSays(0, "Press Join") && c.PanelSays(1, "Press Join"); });
  w.Step("phone 1 presses Join", 1, [](Context& c) { return c.TapLabel(0, "Join"); });
  w.Step("phone 1 hosts: its panel asks for the shoe", 240,
         [](Context& c) { return c.PanelSays(0, "This phone hosts"); });
  w.Step("phone 2 presses Join", 1, [](Context& c) { return c.TapLabel(1, "Join"); });
  int hostSway = 0, otherSway = 0;
  w.Step("the host follows its panel to the shoe until it is Stable", 3600,
         [&](Context& c) { return LocalizeByThePanel(c, 0, hostSway); });
  w.Step("the other phone follows its panel to the shoe until it is Stable", 3600,
         [&](Context& c) { return LocalizeByThePanel(c, 1, otherSway); });
  w.Step("the host's panel says to press Home and tap the middle of the screen", 600,
         [](Context& c) { return c.PanelSays(0, "press Home") && c.PanelSays(0, "middle of the screen"); });
  w.Step("press Home on the host", 1, [](Context& c) {
    c.Key(0, SDLK_HOME);
    return true;
  });
  w.Step("tap the middle of the host's screen once its panel asks for it again", 300, [](Context& c) {
    if (!c.PanelSays(0, "middle of the screen")) return false;
    c.TapScreen(0, {0.5f, 0.5f});
    return true;
  });
  w.Step("the court fits: the host's panel says to press Start", 120,
         [](Context& c) { return c.PanelSays(0, "Press Start"); });
  w.Step("picture of the court", 2, [](Context& c) {
    c.Screenshot("pong-court");
    return true;
  });
  w.Step("press Start", 1, [](Context& c) { return c.TapLabel(0, "Start"); });
  w.Step("both players step as their panels say until one of them hits the ball", 3600, [](Context& c) {
    if (SomeoneHit(c)) return true;
    MeetTheBall(c, 0);
    MeetTheBall(c, 1);
    return false;
  });
  w.Step("picture of the hit", 2, [](Context& c) {
    c.Screenshot("pong-hit");
    return true;
  });
  EXPECT_TRUE(w.Run()) << w.failure();
}

// The shared-AR session sample as two new users play it, following the side panel: wait for the
// downloads, type one session ID on both phones and join, then each turns towards the shoe as the
// panel says and steps left and right until it is Stable; at the end each phone labels the other.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <string>

#include "app/walkthroughs/shared_ar_steps.h"
#include "app/walkthroughs/walkthrough.h"

using torv::walkthrough::Context;
using torv::walkthrough::FollowTheShoeHint;

namespace {

// The labels the scene puts on the other phones: an arrow (or a pointer down at it) and its ID.
bool ShowsPeerLabel(Context& c, int phone) {
  static const std::array<const char*, 8> kPrefixes = {"→ Peer: ", "↘ Peer: ", "↓ Peer: ", "↙ Peer: ",
                                                       "← Peer: ", "↖ Peer: ", "↑ Peer: ", "↗ Peer: "};
  for (const char* prefix : kPrefixes)
    if (c.ScreenShows(phone, prefix)) return true;
  return false;
}

}  // namespace

TEST(SharedArWalkthrough, TwoPhonesJoinOneSessionReachStableAndSeeEachOther) {
  // The window's own phone screens (1080 × 1920), the size the scene is laid out for.
  torv::walkthrough::Walkthrough w({.scene = "SharedARSession",
                                    .phones = 2,
                                    .screenWidth = 1080,
                                    .screenHeight = 1920,
                                    .shots = "/tmp/torv-walkthrough-shared-ar"});
  w.Step("the downloads finish and both panels ask for a session ID", 900, [](Context& c) {
    return c.PanelSays(0, "Type a session ID") && c.PanelSays(1, "Type a session ID");
  });
  for (int phone : {0, 1}) {
    // The empty field shows its placeholder left of Generate, on the same row.
    w.Step("click the Session ID field of phone " + std::to_string(phone + 1), 1, [phone](Context& c) {
      engine::Vector2 generate;
      if (!c.FindLabel(phone, "Generate", generate)) return false;
      c.TapPixels(phone, {generate.x * 0.45f, generate.y});
      return true;
    });
    w.Step("type the session ID", 1, [phone](Context& c) {
      c.TypeText(phone, "ROOM");
      return true;
    });
    w.Step("the panel says to press Join", 10, [phone](Context& c) { return c.PanelSays(phone, "Press Join to join session \"ROOM\""); });
    w.Step("press Join", 1, [phone](Context& c) { return c.TapLabel(phone, "Join"); });
    w.Step("connected", 120, [phone](Context& c) { return c.ScreenShows(phone, "Connected as"); });
  }
  int hostSway = 0, clientSway = 0;
  w.Step("the host follows the panel to the shoe until it is Stable", 3600, [&](Context& c) {
    if (c.NextStep(0).tone == shell::StepTone::Done) return true;
    FollowTheShoeHint(c, 0, hostSway);
    return false;
  });
  w.Step("the other phone follows its panel to the shoe until it is Stable", 3600, [&](Context& c) {
    if (c.NextStep(1).tone == shell::StepTone::Done) return true;
    FollowTheShoeHint(c, 1, clientSway);
    return false;
  });
  w.Step("each phone labels the other", 120, [](Context& c) {
    return c.NextStep(0).tone == shell::StepTone::Done && ShowsPeerLabel(c, 0) && ShowsPeerLabel(c, 1);
  });
  w.Step("picture", 2, [](Context& c) {
    c.Screenshot("shared-ar-stable");
    return true;
  });
  EXPECT_TRUE(w.Run()) << w.failure();
}

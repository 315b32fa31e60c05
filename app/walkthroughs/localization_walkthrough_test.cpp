// Visual localization as a new user does it, following the side panel from the scene's start
// pose: press Run AR, turn, level and walk towards the sofa as the panel says until it says to
// press Localize, press it, and follow the panel's reason and advice until the phone is localized
// and its status shows the localization.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "app/walkthroughs/walkthrough.h"

using torv::walkthrough::Context;

namespace {

bool Says(const std::string& text, const char* words) { return text.find(words) != std::string::npos; }

// One frame of doing what the panel's next step says with the window's camera controls: a few
// mouse pixels of turning or tilting, or a held movement key. False when it says none of these.
bool FollowTheDirections(Context& c, int& sideFrames) {
  const std::string text = c.NextStep(0).text;
  if (Says(text, "urn ") && Says(text, "° left")) {
    c.Look(0, {-8, 0});
  } else if (Says(text, "urn ") && Says(text, "° right")) {
    c.Look(0, {8, 0});
  } else if (Says(text, "ook level (") || (Says(text, "ook ") && Says(text, "° up at"))) {
    c.Look(0, {0, Says(text, "down now") || Says(text, "° up at") ? -6.0f : 6.0f});
  } else if (Says(text, "ook ") && Says(text, "° down at")) {
    c.Look(0, {0, 6});
  } else if (Says(text, "ise ")) {
    c.Move(0, SDLK_e);
  } else if (Says(text, "ome down ")) {
    c.Move(0, SDLK_q);
  } else if (Says(text, "tep back ")) {
    c.Move(0, SDLK_s);
  } else if (Says(text, "alk ")) {
    c.Move(0, SDLK_w);
  } else if (Says(text, "or step to one side")) {
    c.Move(0, (sideFrames++ / 20) % 2 == 0 ? SDLK_a : SDLK_d);
  } else {
    return false;
  }
  return true;
}

}  // namespace

TEST(LocalizationWalkthrough, FromTheStartPoseThePanelLeadsToALocalizationWithinAMinute) {
  torv::walkthrough::Walkthrough w({.scene = "Localization",
                                    .phones = 1,
                                    .screenWidth = 1080,
                                    .screenHeight = 1920,
                                    .shots = "/tmp/torv-walkthrough-localization"});
  w.Step("the panel says to press Run AR and names the mapped places", 120, [](Context& c) {
    return c.PanelSays(0, "Press Run AR") && c.PanelSays(0, "Sofa (map living_room_sofa") &&
           c.PanelSays(0, "Window (map living_room_window");
  });
  w.Step("press Run AR", 1, [](Context& c) { return c.TapLabel(0, "Run AR"); });
  int sideFrames = 0;
  w.Step("turn, level and walk as the panel says until it says to press Localize", 1800, [&](Context& c) {
    if (c.PanelSays(0, "Press Localize")) return true;
    FollowTheDirections(c, sideFrames);
    return false;
  });
  w.Step("press Localize", 1, [](Context& c) { return c.TapLabel(0, "Localize"); });
  w.Step("follow the panel's reasons until it says the phone is localized", 1800, [&](Context& c) {
    const shell::NextStep step = c.NextStep(0);
    if (step.tone == shell::StepTone::Done) return true;
    if (Says(step.text, "Localization failed")) throw std::runtime_error("the attempt failed: " + step.text);
    if (step.tone == shell::StepTone::Problem) FollowTheDirections(c, sideFrames);
    return false;
  });
  w.Step("the phone's status shows the localization", 120, [](Context& c) {
    return c.ScreenShows(0, "Localization Updated") && c.ScreenShows(0, "guid: living_room_sofa");
  });
  w.Step("picture", 2, [](Context& c) {
    c.Screenshot("localization-done");
    return true;
  });
  EXPECT_TRUE(w.Run()) << w.failure();
  const int total = w.totalFrames();
  // A minute at the window's 60 frames a second.
  EXPECT_LT(total, 3600);
}

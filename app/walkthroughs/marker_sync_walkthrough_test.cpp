// Marker sync as two new users play it, following the side panel: one phone hosts and is laid
// flat so its screen shows the code, the other scans, walks over the host's screen as its panel
// says, looks straight down and reads the code; both end in one shared space.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "app/walkthroughs/walkthrough.h"

using torv::walkthrough::Context;

namespace {

bool Says(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// One frame of doing what the scanner's panel says about the host's screen.
void FollowTheScreenHint(Context& c, int phone, int& keyCooldown) {
  const shell::NextStep step = c.NextStep(phone);
  const std::string hint = step.notes.empty() ? "" : step.notes.front();
  if (keyCooldown > 0) {
    --keyCooldown;  // let a key's effect reach the panel before acting again
    return;
  }
  if (Says(hint, "press F")) {
    c.Key(phone, SDLK_f);
    keyCooldown = 5;
  } else if (Says(hint, "walk over it")) {
    if (Says(hint, "to your left")) c.Move(phone, SDLK_a);
    if (Says(hint, "to your right")) c.Move(phone, SDLK_d);
    if (Says(hint, " ahead")) c.Move(phone, SDLK_w);
    if (Says(hint, " behind")) c.Move(phone, SDLK_s);
  } else if (Says(hint, "rise (E)")) {
    c.Move(phone, SDLK_e);
  } else if (Says(hint, "sink (Q)")) {
    c.Move(phone, SDLK_q);
  }
}

}  // namespace

TEST(MarkerSyncWalkthrough, TheHostShowsTheCodeAndTheScannerJoinsByReadingIt) {
  // The window's own phone screens (1080 × 1920): the host's code is drawn on its phone's screen at
  // the screen's resolution, and a smaller screen draws it too coarse to be read from half a metre.
  torv::walkthrough::Walkthrough w({.scene = "MarkerSync",
                                    .phones = 2,
                                    .screenWidth = 1080,
                                    .screenHeight = 1920,
                                    .shots = "/tmp/torv-walkthrough-marker-sync"});
  w.Step("the panels say which buttons to press", 60, [](Context& c) {
    return c.PanelSays(0, "Press Create Session") && c.PanelSays(1, "Scan To Join");
  });
  w.Step("phone 1 hosts", 1, [](Context& c) { return c.TapLabel(0, "Create Session"); });
  w.Step("phone 2 scans", 1, [](Context& c) { return c.TapLabel(1, "Scan To Join"); });
  w.Step("the host finds a plane until the panel says to lay it flat", 600, [](Context& c) {
    if (c.PanelSays(0, "Lay this phone flat (F)")) return true;
    if (c.PanelSays(0, "Point the phone at the floor")) c.Look(0, {0, 4});
    return false;
  });
  w.Step("lay the host flat", 1, [](Context& c) {
    c.Key(0, SDLK_f);
    return true;
  });
  w.Step("the host shows the code", 30, [](Context& c) { return c.PanelSays(0, "The code is on screen"); });
  w.Step("the scanner finds a plane and is told to hold it over the host's screen", 600, [](Context& c) {
    if (c.PanelSays(1, "Hold this phone over the host's screen")) return true;
    if (c.PanelSays(1, "Point the phone at the floor")) c.Look(1, {0, 4});
    return false;
  });
  int cooldown = 0;
  w.Step("the scanner follows its panel over the code until it is co-located", 1800, [&](Context& c) {
    if (c.NextStep(1).tone == shell::StepTone::Done) return true;
    FollowTheScreenHint(c, 1, cooldown);
    return false;
  });
  w.Step("the host's panel and screen show the phone that joined", 120, [](Context& c) {
    return c.NextStep(0).tone == shell::StepTone::Done && c.ScreenShows(0, "Joined: Peer: ");
  });
  w.Step("picture", 2, [](Context& c) {
    c.Screenshot("marker-sync-co-located");
    return true;
  });
  EXPECT_TRUE(w.Run()) << w.failure();
}

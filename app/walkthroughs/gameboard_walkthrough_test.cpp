// The Gameboard as a new user plays it, following the side panel: start the session, look at the
// floor until the board has surfaces, place the actor, call it, and watch it walk.
#include <gtest/gtest.h>

#include "app/walkthroughs/walkthrough.h"

using torv::walkthrough::Context;

TEST(GameboardWalkthrough, ThePanelLeadsFromStartToAnActorWalkingToTheUser) {
  torv::walkthrough::Walkthrough w({.scene = "Gameboard", .phones = 1, .shots = "/tmp/torv-walkthrough-gameboard"});
  w.Step("the panel says to press StartAR", 60, [](Context& c) { return c.PanelSays(0, "StartAR"); });
  w.Step("press it", 1, [](Context& c) { return c.TapLabel(0, "StartAR"); });
  // Captured by reference, so the count carries over between frames; it must stay in scope until
  // Run returns.
  int looked = 0;
  w.Step("look down at the floor as the panel says, until the board has a surface", 600, [&](Context& c) {
    if (c.PanelSays(0, "press Place")) return true;
    // The short circuit counts only frames in which the panel asks to look down, so the tilt stops
    // after 25 × 6 = 150 mouse pixels and the phone then holds still.
    if (c.PanelSays(0, "Look down") && looked++ < 25) c.Look(0, {0, 6});
    return false;
  });
  w.Step("press Place", 1, [](Context& c) { return c.TapLabel(0, "Place"); });
  w.Step("aim at the board until the panel says to press Done", 300, [](Context& c) {
    if (c.PanelSays(0, "press Done")) return true;
    if (c.PanelSays(0, "Aim")) c.Look(0, {0, 3});
    return false;
  });
  w.Step("press Done", 1, [](Context& c) { return c.TapLabel(0, "Done"); });
  w.Step("the panel says to call the actor", 30, [](Context& c) { return c.PanelSays(0, "Press Call"); });
  w.Step("walk back a little so the actor has a way to go", 40, [](Context& c) {
    c.Move(0, SDLK_s);
    // frame() counts from the window's start, not the step's, so this passes at 39, 79, 119 and so
    // on. Any 40 frames in a row contain one of these, which is why a budget of 40 suffices.
    return c.frame() % 40 == 39;
  });
  w.Step("press Call", 1, [](Context& c) { return c.TapLabel(0, "Call"); });
  w.Step("the actor walks and arrives", 600, [](Context& c) {
    // Throwing makes Run fail at once with this reason instead of waiting out the 600 frames.
    if (c.PanelSays(0, "No path")) throw std::runtime_error("the panel reports no path: " + c.NextStep(0).text);
    return c.NextStep(0).tone == shell::StepTone::Done;
  });
  w.Step("picture", 2, [](Context& c) {
    c.Screenshot("gameboard-done");
    return true;
  });
  EXPECT_TRUE(w.Run()) << w.failure();
}

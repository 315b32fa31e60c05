// The car game as a new user plays it in the window, following only the side panel and the phone's
// screen: look down at the floor until the ring is green and click to place the car, aim at three
// spots around it (looking further off while the panel says the ring is too close) and click for
// each flag, then drive into the flags with the on-screen buttons, steering while the car rolls,
// until the mission is complete.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/walkthroughs/walkthrough.h"

using torv::walkthrough::Context;

namespace {

// The look, in mouse pixels per frame, that moves the ring further from the phone (up) or nearer.
constexpr engine::Vector2 kFurther{0, -3}, kNearer{0, 3};

// A step that does `action` once a frame for `frames` frames (a steady turn of the camera).
torv::walkthrough::StepFunction Repeat(int frames, std::function<void(Context&)> action) {
  auto done = std::make_shared<int>(0);
  return [=](Context& c) {
    action(c);
    return ++*done >= frames;
  };
}

// One frame of aiming at a flag's spot: the panel tells whether the ring is there yet.
bool AimFlag(Context& c, int flag, engine::Vector2 furtherOff) {
  const std::string which = "flag " + std::to_string(flag) + " of 3";
  if (c.PanelSays(0, "Green ring") && c.PanelSays(0, which)) return true;
  if (c.PanelSays(0, "Too close")) c.Look(0, furtherOff);
  if (c.PanelSays(0, "look down") || c.PanelSays(0, "Aim at the floor")) c.Look(0, kNearer);
  // "No scanned surface ... yet": the floor there is being scanned; holding still lets it show.
  return false;
}

// Drives by the panel's word for where the nearest flag lies from the car: Go towards a flag ahead,
// Back towards one behind; for one to a side, rolling forward in turns with steering, since the
// car turns only while it moves. When the distance the panel gives stops shrinking (the car stuck
// against a table leg, or circling), it backs up for a moment first.
class Driver {
 public:
  bool Frame(Context& c) {
    if (c.PanelSays(0, "Mission complete")) return true;
    ++_frame;
    const float distance = Distance(c.NextStep(0).text);
    if (distance < _best - 0.05f) {
      _best = distance;
      _progressFrame = _frame;
    }
    if (_frame - _progressFrame > 150) {
      _backUntil = _frame + 50;
      _progressFrame = _frame;
      _best = distance;
    }
    const bool left = c.PanelSays(0, "left of the car");
    const bool right = c.PanelSays(0, "right of the car");
    if (_frame < _backUntil) {
      c.HoldLabel(0, "Back");
    } else if (c.PanelSays(0, "ahead of the car")) {
      c.HoldLabel(0, "Go");
    } else if (c.PanelSays(0, "behind the car")) {
      c.HoldLabel(0, "Back");
    } else if (left || right) {
      if (_frame % 60 < 30)
        c.HoldLabel(0, "Go");
      else
        c.HoldLabel(0, left ? "Left" : "Right");
    }
    return false;
  }

 private:
  // The metres in "Drive into the nearest flag: 1.7 m, ...", or a large number.
  static float Distance(const std::string& text) {
    const size_t colon = text.find(": ");
    return colon == std::string::npos ? 1e9f : std::strtof(text.c_str() + colon + 2, nullptr);
  }

  int _frame = 0;
  int _progressFrame = 0;
  int _backUntil = 0;
  float _best = 1e9f;
};

}  // namespace

TEST(CarGameWalkthrough, PlacesTheCarAndFlagsByThePanelAndDrivesIntoEveryFlag) {
  const std::filesystem::path shots = std::filesystem::temp_directory_path() / "torv_car_game_walkthrough";
  torv::walkthrough::Walkthrough w({.scene = "CarGame", .phones = 1, .shots = shots.string()});
  w.Step("the panel asks for the car", 600, [](Context& c) { return c.PanelSays(0, "to place the car"); });
  w.Step("look down at the floor in front", 30, Repeat(30, [](Context& c) { c.Look(0, {1, 7}); }));
  w.Step("until the ring is green", 600, [](Context& c) {
    if (c.PanelSays(0, "Green ring") && c.PanelSays(0, "place the car")) return true;
    if (!c.PanelSays(0, "Scanning")) c.Look(0, kNearer);
    return false;
  });
  w.Step("click to place the car", 1, [](Context& c) {
    c.TapScreen(0, {0.5f, 0.5f});
    return true;
  });
  w.Step("the panel asks for flag 1", 60, [](Context& c) { return c.PanelSays(0, "flag 1 of 3"); });
  // Flag 1 beyond the car, flag 2 to its left, flag 3 between the car and the phone.
  w.Step("aim past the car", 600, [](Context& c) { return AimFlag(c, 1, kFurther); });
  w.Step("click for flag 1", 1, [](Context& c) {
    c.TapScreen(0, {0.5f, 0.5f});
    return true;
  });
  w.Step("the panel asks for flag 2", 60, [](Context& c) { return c.PanelSays(0, "flag 2 of 3"); });
  w.Step("turn left", 20, Repeat(20, [](Context& c) { c.Look(0, {-10, 4}); }));
  w.Step("aim left of the car", 600, [](Context& c) { return AimFlag(c, 2, {-3, 0}); });
  w.Step("click for flag 2", 1, [](Context& c) {
    c.TapScreen(0, {0.5f, 0.5f});
    return true;
  });
  w.Step("the panel asks for flag 3", 60, [](Context& c) { return c.PanelSays(0, "flag 3 of 3"); });
  w.Step("turn back and look down near the phone", 40, Repeat(40, [](Context& c) { c.Look(0, {5, 5}); }));
  w.Step("aim between the car and the phone", 600, [](Context& c) { return AimFlag(c, 3, kNearer); });
  w.Step("click for flag 3", 1, [](Context& c) {
    c.TapScreen(0, {0.5f, 0.5f});
    return true;
  });
  w.Step("the panel says where the nearest flag is", 60,
         [](Context& c) { return c.PanelSays(0, "Drive into the nearest flag") && c.PanelSays(0, "(3 of 3 flags to go)"); });
  w.Step("look up at the course", 40, Repeat(40, [](Context& c) { c.Look(0, {0, -6}); }));
  w.Step("look at the course", 1, [](Context& c) {
    c.Screenshot("car_game_course");
    return true;
  });
  auto driver = std::make_shared<Driver>();
  w.Step("drive into every flag with the on-screen buttons", 60 * 120, [driver](Context& c) { return driver->Frame(c); });
  w.Step("the phone says the mission is complete", 60, [](Context& c) {
    return c.ScreenShows(0, "Mission complete!") && c.PanelSays(0, "all 3 flags reached");
  });
  w.Step("the finish", 1, [](Context& c) {
    c.Screenshot("car_game_complete");
    return true;
  });
  const bool passed = w.Run();
  EXPECT_TRUE(passed) << w.failure();
  int total = 0;
  std::string steps;
  for (int frames : w.stepFrames()) {
    total += frames;
    steps += " " + std::to_string(frames);
  }
  std::printf("car game walkthrough: %d frames in %zu steps:%s\n", total, w.stepFrames().size(), steps.c_str());
}

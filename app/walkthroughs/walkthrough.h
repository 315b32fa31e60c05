// Walkthroughs: a scene driven in the real desktop window (under Xvfb) as a new user drives it,
// with synthetic mouse and keyboard events, reading only what the user can read: the texts on a
// phone's screen and the side panel's next step. A walkthrough is a list of steps; each step is
// polled once a frame until it answers true (then the next step starts) or its frame budget runs
// out (the walkthrough fails and says which step and what the panel showed then).
//
//   torv::walkthrough::Walkthrough w({.scene = "HitTester", .phones = 1});
//   w.Step("wait for a plane", 600, [](auto& c) { return c.PanelSays(0, "Tap"); });
//   w.Step("tap the floor", 5, [](auto& c) { c.TapScreen(0, {0.5f, 0.8f}); return true; });
//   EXPECT_TRUE(w.Run()) << w.failure();
#pragma once

#include <SDL_keycode.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/side_panel.h"
#include "engine/core/vector2.h"
#include "engine/scene/application.h"
#include "shell/scene_guidance.h"

namespace torv::walkthrough {

struct Settings {
  std::string scene;  // a build-list scene name; empty: the scene list
  int phones = 1;
  // Each phone's logical screen (the window shows it scaled).
  int screenWidth = 540;
  int screenHeight = 960;
  // The window's size; 0 fits the phones and the side panel.
  int windowWidth = 0;
  int windowHeight = 0;
  // Folder for Screenshot(); empty: none are kept.
  std::string shots{};
};

class Context;
using StepFunction = std::function<bool(Context&)>;

class Walkthrough {
 public:
  explicit Walkthrough(Settings settings);
  ~Walkthrough();
  // Adds a step polled once a frame for at most `frames` frames.
  void Step(std::string what, int frames, StepFunction step);
  // Opens the window, runs the steps in order, closes it. True when every step answered true.
  bool Run();
  // Why Run() failed: the step, and the panel's next step and the phones' texts at that moment.
  const std::string& failure() const { return _failure; }
  // Frames each step took, in order, and all of them (how long a scene takes to become usable).
  // A passed Run() prints them, one line a step, and their total.
  const std::vector<int>& stepFrames() const { return _stepFrames; }
  int totalFrames() const;

 private:
  struct Entry {
    std::string what;
    int frames;
    StepFunction step;
  };
  Settings _settings;
  std::vector<Entry> _steps;
  std::string _failure;
  std::vector<int> _stepFrames;
};

// What a step may look at and do. Phone indices are 0-based; screen points are fractions of the
// phone's screen (0,0 top-left, 1,1 bottom-right) or phone pixels where the name says so.
class Context {
 public:
  virtual ~Context() = default;

  // Reading, as a user reads.
  virtual shell::NextStep NextStep(int phone) = 0;  // the side panel's next step for that phone
  virtual SidePanelContent Panel(int phone) = 0;     // all the side panel shows for that phone
  bool PanelSays(int phone, std::string_view text);  // the next step or one of its notes contains it
  // Whether a text element or button label on the phone's screen contains `text`.
  virtual bool ScreenShows(int phone, std::string_view text) = 0;
  // The screen position (phone pixels, top-left origin) of the control whose label contains
  // `text`, as scripts find them; false when none is on screen.
  virtual bool FindLabel(int phone, std::string_view text, engine::Vector2& pixels) = 0;
  // The side panel's log lines of that phone (the focused phone's log is shown).
  virtual std::vector<std::string> LogLines(int phone) = 0;

  // Acting, as a user acts (each queues window events for this frame).
  virtual void TapScreen(int phone, engine::Vector2 fraction) = 0;  // a click there
  virtual void TapPixels(int phone, engine::Vector2 pixels) = 0;
  bool TapLabel(int phone, std::string_view text);  // a click on that control; false if not found
  // The left mouse button held down there for this frame (a finger resting on a control); held
  // again the next frame it stays down (moving there if the point changed), else it is let go.
  virtual void Hold(int phone, engine::Vector2 pixels) = 0;
  bool HoldLabel(int phone, std::string_view text);  // Hold on that control; false if not found
  virtual void Key(int phone, SDL_Keycode key) = 0;  // press and release, focusing the phone first
  // The mouse wheel over the phone: positive notches scroll the content up (towards its end).
  virtual void Wheel(int phone, float notches) = 0;
  virtual void TypeText(int phone, std::string_view text) = 0;
  // Holding the right mouse button over the phone (the window's camera controls): turn by a number
  // of mouse pixels, or hold a movement key (W, A, S, D, Q, E) down for this frame.
  virtual void Look(int phone, engine::Vector2 mousePixels) = 0;
  virtual void Move(int phone, SDL_Keycode key) = 0;
  virtual void Screenshot(const std::string& name) = 0;  // the whole window, into Settings::shots

  // For the checks only (not how the user acts): the phone's Application.
  virtual engine::Application& Phone(int phone) = 0;
  virtual int frame() const = 0;
};

}  // namespace torv::walkthrough

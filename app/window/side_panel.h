// The window's side panel, right of the phones: for the focused phone, its scene's guide (title,
// purpose, how-to), a live "what to do now" line with notes, and that phone's log (every level,
// warnings and errors coloured, scrollable, newest at the bottom). In the scene list it lists
// every scene with its purpose and the phones it wants. F2 shows or hides it; screenshots of one
// phone never include it. The window knows nothing of scenes: the program supplies the content
// once a frame through WindowOptions::panelContent.
#pragma once

#include <imgui.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/log.h"

namespace engine {
class Application;
}

namespace torv {

enum class PanelTone { Wait, Act, Done, Problem };

struct SidePanelContent {
  std::string scene;  // the build list's name
  std::string title;
  std::string purpose;
  int phones = 1;
  std::vector<std::string> steps;
  std::string nextStep;
  PanelTone tone = PanelTone::Act;
  std::vector<std::string> notes;
  // The room the phone's camera is in, with the key that changes it; empty: none.
  std::string room;
  // The link to the relay while it is not up ("Connecting to the relay at HOST:PORT…"); empty: none.
  std::string connection;
  // Filled in the scene list: every scene of the build.
  struct SceneEntry {
    int index = 0;
    std::string name{}, title{}, purpose{};
    int phones = 1;
  };
  std::vector<SceneEntry> scenes;
};

// Every device's log lines, kept for the panel (the newest kLines of each) and, with `print`,
// written to standard output as "#N [level] text" as they arrive. A line written again right
// after itself (a per-frame warning) is kept once, with a count, so it cannot push out the rest.
class DeviceLogs {
 public:
  static constexpr size_t kLines = 400;
  struct Line {
    engine::LogType type;
    std::string text;
    int repeats = 1;
  };
  void Attach(engine::Application& device, int index, bool print);
  const std::deque<Line>& Lines(int device) const;

 private:
  std::vector<std::unique_ptr<std::deque<Line>>> _lines;
  std::vector<engine::Subscription> _subscriptions;
};

class SidePanel {
 public:
  // Width of the panel at a pixel ratio of 1, and the least room it leaves the phones.
  static constexpr float kWidth = 420.0f;
  // The sizes the panel writes at, relative to the window's font (which comes first); the window
  // bakes a font for each.
  static constexpr float kTextScales[] = {1.0f, 1.25f, 0.9f, 0.85f, 0.8f};
  static float WidthFor(float windowWidth, float ratio);

  // Draws into `draw` over the window's strip [x, x + width) × [0, height), for phone `phone` of
  // a window of `phones`.
  void Draw(ImDrawList* draw, const SidePanelContent& content, const std::deque<DeviceLogs::Line>& log, int phone,
            int phones, float x, float width, float height, float ratio);
  // The wheel over the log: positive scrolls back (older lines).
  void Scroll(float lines);
  // Whether a window point is over the panel drawn last.
  bool Contains(float x, float y) const { return _drawn && x >= _x && y >= 0 && y <= _height; }

 private:
  float _x = 0, _height = 0;
  bool _drawn = false;
  float _scrollLines = 0;  // lines back from the newest; 0 follows the newest
};

}  // namespace torv

// Builders of the shell's scenes: the scene list (build index 0) and two small demo scenes
// (an on-screen log demo and a touch and key demo) that exercise the list and the return
// gesture until the AR sample scenes take their place.
#pragma once

#include <string>

#include "engine/core/rect.h"
#include "engine/scene/scene.h"

class ScrollingLog;

namespace shell {

void BuildSceneSelectorScene(engine::Scene& scene);
void BuildLogDemoScene(engine::Scene& scene);
void BuildTouchDemoScene(engine::Scene& scene);

// A button with a child text label, at `rect` (top-left screen pixels).
engine::GameObject* MakeButton(engine::Scene& scene, const std::string& name, const std::string& label,
                               engine::Rect rect, int fontSize = 40);
// A text element at `rect`.
engine::GameObject* MakeText(engine::Scene& scene, const std::string& name, const std::string& text,
                             engine::Rect rect, int fontSize = 40);

// An on-screen log filling `rect`: a scroll view ("LogView") that follows the newest line until
// the user scrolls up (a drag, the mouse wheel) and again once scrolled back to the end, holding a
// vertical layout of log lines ("LogHistory", long lines wrapped) made from a "LogEntry" text
// template of `entryHeight` pixels. Every scene's on-screen log is made here; set the
// ScrollingLog's font size and line count on the result.
ScrollingLog* MakeScrollingLog(engine::Scene& scene, engine::Rect rect, float entryHeight);
// Lines the sample scenes' on-screen logs keep (MaxLogCount) to scroll back through.
constexpr int kLogHistoryLines = 100;

}  // namespace shell

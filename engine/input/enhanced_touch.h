// Enhanced touch: the list of active touches (fingers on the screen this frame, and those lifted
// this frame, with their phases) for code that reads touches through the input-actions facility.
// It must be turned on per Application before use, as a game's manager does at start-up:
//
//   engine::EnhancedTouchSupport::Enable(app());
//   const auto& touches = engine::EnhancedTouch::activeTouches(app());
//   if (!touches.empty() && touches[0].phase == engine::TouchPhase::Began) { ... touches[0].position ... }
//
// Positions are screen pixels with the origin at the bottom-left corner, like Input's touches.
#pragma once

#include <vector>

#include "engine/scene/application.h"

namespace engine {

class EnhancedTouchSupport {
 public:
  static void Enable(Application& app);
  static void Disable(Application& app);
  static bool enabled(Application& app);
};

class EnhancedTouch {
 public:
  // This frame's active touches in finger order of arrival. Throws std::logic_error when
  // enhanced touch support is off in `app`.
  static const std::vector<Touch>& activeTouches(Application& app);
};

}  // namespace engine

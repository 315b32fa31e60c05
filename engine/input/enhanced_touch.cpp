/*
 * Keeps an on/off flag in each Application's Statics and lets callers reach that Application's
 * touch list only while the flag is set. The list is the one Input rebuilds in Sample, handed out
 * by reference and not copied.
 */
#include "engine/input/enhanced_touch.h"

#include <stdexcept>

namespace engine {

namespace {
struct EnhancedTouchState {
  bool enabled = false;
};
}  // namespace

void EnhancedTouchSupport::Enable(Application& app) { app.Statics<EnhancedTouchState>().enabled = true; }
void EnhancedTouchSupport::Disable(Application& app) { app.Statics<EnhancedTouchState>().enabled = false; }
bool EnhancedTouchSupport::enabled(Application& app) { return app.Statics<EnhancedTouchState>().enabled; }

const std::vector<Touch>& EnhancedTouch::activeTouches(Application& app) {
  if (!EnhancedTouchSupport::enabled(app))
    throw std::logic_error("enhanced touch support is off: call EnhancedTouchSupport::Enable first");
  return app.input().touches();
}

}  // namespace engine

/*
 * Checks that the touch list can be read only between Enable and Disable, and that turning it on
 * in one Application leaves another one off.
 */
#include "engine/input/enhanced_touch.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(EnhancedTouch, ActiveTouchesNeedSupportTurnedOnPerApplication) {
  Application a, b;
  EXPECT_THROW(EnhancedTouch::activeTouches(a), std::logic_error);
  EnhancedTouchSupport::Enable(a);
  EXPECT_FALSE(EnhancedTouchSupport::enabled(b));  // nothing is shared between Applications
  a.input().QueueTouchDown(3, {100, 1820});
  a.Frame(1.0f / 60);
  const auto& touches = EnhancedTouch::activeTouches(a);
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_EQ(touches[0].fingerId, 3);
  EXPECT_EQ(touches[0].phase, TouchPhase::Began);
  // The default screen is 1920 high, so the queued top-left y of 1820 becomes 1920 - 1820 = 100.
  EXPECT_EQ(touches[0].position.y, 100.0f);  // bottom-left origin
  EnhancedTouchSupport::Disable(a);
  EXPECT_THROW(EnhancedTouch::activeTouches(a), std::logic_error);
}

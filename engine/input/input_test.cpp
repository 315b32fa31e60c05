/*
 * Drives Input directly, queuing raw events and calling Sample once per simulated frame, then
 * reading touch phases and key edges. The tests fix how events are spread over samples: opposite
 * changes to one finger or key are never merged into a single sample. They also cover the lookup
 * between names and codes.
 */
#include <gtest/gtest.h>

#include "engine/input/input.h"

using namespace engine;

TEST(Input, TouchPhasesFollowTheFinger) {
  Input in;
  // Queued positions count y from the top, so the height is needed for the flip: 100 - 20 = 80.
  in.screen().height = 100;
  in.QueueTouchDown(3, {10, 20});
  in.Sample();
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(in.GetTouch(0).fingerId, 3);
  EXPECT_EQ(in.GetTouch(0).position, (Vector2{10, 80}));  // bottom-left origin
  in.Sample();
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Stationary);
  in.QueueTouchMove(3, {15, 20});
  in.Sample();
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(in.GetTouch(0).deltaPosition, (Vector2{5, 0}));
  in.QueueTouchUp(3, {15, 20});
  in.Sample();
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
  // An ended touch stays listed for one sample so that its end can be read, then disappears.
  in.Sample();
  EXPECT_EQ(in.touchCount(), 0);
}

// The first sample stops at the finger's up event, which also holds back the keys queued after it.
// The second takes that event and the press of B, and the third takes the release of B.
TEST(Input, DownAndUpBeforeOneSampleStillShowBeganThenEnded) {
  Input in;
  in.QueueTouchDown(0, {1, 1});
  in.QueueTouchUp(0, {1, 1});
  in.QueueKey(KeyCode::B, true);
  in.QueueKey(KeyCode::B, false);
  in.Sample();
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
  in.Sample();
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(in.GetKeyDown(KeyCode::B));  // the key events were held back behind the touch
  in.Sample();
  EXPECT_FALSE(in.GetKeyDown(KeyCode::B));
  EXPECT_TRUE(in.GetKeyUp(KeyCode::B));
  EXPECT_FALSE(in.GetKey(KeyCode::B));
}

TEST(Input, KeyDownOnlyInTheFrameItWentDown) {
  Input in;
  in.QueueKey(KeyCode::UpArrow, true);
  in.Sample();
  EXPECT_TRUE(in.GetKeyDown(KeyCode::UpArrow));
  EXPECT_TRUE(in.GetKey(KeyCode::UpArrow));
  in.Sample();
  EXPECT_FALSE(in.GetKeyDown(KeyCode::UpArrow));
  EXPECT_TRUE(in.GetKey(KeyCode::UpArrow));
}

// Lookup ignores case, while the reverse direction returns the table's own spelling.
TEST(Input, KeyNames) {
  EXPECT_EQ(KeyCodeFromName("b"), KeyCode::B);
  EXPECT_EQ(KeyCodeFromName("UpArrow"), KeyCode::UpArrow);
  EXPECT_EQ(KeyCodeFromName("F12"), KeyCode::F12);
  EXPECT_FALSE(KeyCodeFromName("NoSuchKey").has_value());
  EXPECT_EQ(KeyCodeName(KeyCode::Space), "Space");
  EXPECT_EQ(GamepadButtonFromName("buttonEast"), GamepadButton::East);
}

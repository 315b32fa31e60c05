/*
 * Feeds messages through real Application logs and checks what DeviceLogs stores per device and
 * what it prints.
 */
#include "app/window/side_panel.h"

#include <gtest/gtest.h>

#include "engine/scene/application.h"

namespace {

TEST(DeviceLogs, KeepsEachPhonesNewestLinesAndCountsARepeatOnce) {
  engine::Application a(engine::ApplicationSettings{}), b(engine::ApplicationSettings{});
  torv::DeviceLogs logs;
  logs.Attach(a, 0, false);
  logs.Attach(b, 1, false);
  a.log().Warning("CarController is null");
  a.log().Warning("CarController is null");
  a.log().Warning("CarController is null");
  a.log().Error("CarController is null");  // another level is another line
  b.log().Info("hello");
  ASSERT_EQ(logs.Lines(0).size(), 2u);
  EXPECT_EQ(logs.Lines(0)[0].repeats, 3);
  EXPECT_EQ(logs.Lines(0)[1].type, engine::LogType::Error);
  ASSERT_EQ(logs.Lines(1).size(), 1u);
  EXPECT_EQ(logs.Lines(1)[0].text, "hello");
  // An index that was never attached yields an empty list.
  EXPECT_TRUE(logs.Lines(7).empty());

  for (size_t i = 0; i < torv::DeviceLogs::kLines + 5; ++i) b.log().Info("line " + std::to_string(i));
  ASSERT_EQ(logs.Lines(1).size(), torv::DeviceLogs::kLines);
  EXPECT_EQ(logs.Lines(1).front().text, "line 5");
}

TEST(DeviceLogs, PrintsEveryLineWithThePhonesNumberAndLevel) {
  engine::Application a(engine::ApplicationSettings{});
  torv::DeviceLogs logs;
  logs.Attach(a, 1, true);
  ::testing::internal::CaptureStdout();
  a.log().Warning("twice");
  a.log().Warning("twice");
  // Index 1 prints as #2, and both messages appear although the stored list folds them into one.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "#2 [warning] twice\n#2 [warning] twice\n");
}

}  // namespace

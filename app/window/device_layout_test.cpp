/*
 * Checks the layout's arithmetic with plain numbers, no window needed. The first test covers how
 * the scale is chosen, in a window limited by height and then in one limited by width. The second
 * sends points from window to device and back, including points that hit no device and drags that
 * leave the screen.
 */
#include "app/window/device_layout.h"

#include <gtest/gtest.h>

using namespace torv;
using engine::Vector2;

TEST(DeviceLayout, DevicesSitSideBySideAtOneScaleThatFits) {
  DeviceLayout layout;
  const std::vector<Vector2> screens = {{1080, 1920}, {1080, 1920}};
  layout.Update(screens, 1000, 900, 26);
  ASSERT_EQ(layout.count(), 2);
  // Height-bound: (900 - 26 - 24) / 1920.
  EXPECT_NEAR(layout.scale(), 850.0f / 1920.0f, 1e-5f);
  const engine::Rect a = layout.viewport(0), b = layout.viewport(1);
  EXPECT_NEAR(a.width, 1080 * layout.scale(), 1e-3f);
  EXPECT_NEAR(b.x - a.xMax(), DeviceLayout::kGap, 1e-3f);
  EXPECT_NEAR(a.x + (b.xMax() - a.x) * 0.5f, 500.0f, 1e-3f);  // centred
  EXPECT_LE(a.yMax(), 900 - 26);
  // A narrow window is width-bound instead.
  layout.Update(screens, 400, 900, 26);
  // Three gaps leave 364 pixels for 2160 logical ones, a scale of about 0.169, well under what the
  // height allows. SizeFor therefore gives back the full width of 400.
  EXPECT_NEAR(layout.scale(), (400.0f - 3 * DeviceLayout::kGap) / 2160.0f, 1e-5f);
  EXPECT_NEAR(DeviceLayout::SizeFor(screens, layout.scale(), 26).x, 400.0f, 1e-3f);
}

TEST(DeviceLayout, WindowPointsMapToDeviceLogicalPixels) {
  DeviceLayout layout;
  // Screens of different sizes share one scale, here 950/1920 from the taller one, so the shorter
  // screen sits centred vertically with space above it.
  layout.Update({{1080, 1920}, {720, 1280}}, 1200, 1000, 26);
  const engine::Rect second = layout.viewport(1);
  auto hit = layout.Hit(second.center());
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->device, 1);
  EXPECT_NEAR(hit->point.x, 360.0f, 0.5f);
  EXPECT_NEAR(hit->point.y, 640.0f, 0.5f);
  hit = layout.Hit({second.x + 1, second.y + 1});
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.y, 1.0f / layout.scale(), 0.01f);  // top-left origin
  EXPECT_FALSE(layout.Hit({2, 2}).has_value());             // the gap
  // The phones' area ends at 12 + 950 = 962, so y = 995 is below every screen.
  EXPECT_FALSE(layout.Hit({600, 995}).has_value());         // the status line
  // Drags past the edge stay on the screen they started on.
  Vector2 clamped = layout.ToDevice(0, {-50, 5000});
  EXPECT_EQ(clamped.x, 0.0f);
  EXPECT_EQ(clamped.y, 1919.0f);
  // And back: a device point lands where the window shows it.
  const Vector2 there = layout.FromDevice(1, {360, 640});
  EXPECT_NEAR(there.x, second.center().x, 0.01f);
  EXPECT_NEAR(there.y, second.center().y, 0.01f);
  // The point lies inside the 720x1280 screen, so clamping leaves it alone and the round trip is
  // exact up to rounding.
  const Vector2 back = layout.ToDevice(1, layout.FromDevice(1, {100, 1200}));
  EXPECT_NEAR(back.x, 100.0f, 0.01f);
  EXPECT_NEAR(back.y, 1200.0f, 0.01f);
}

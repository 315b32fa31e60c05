#include <gtest/gtest.h>

#include <optional>

#include "engine/ui/ui_test_fixture.h"

using namespace engine;
using engine::testing::UIFixture;

namespace {

// A scroll view of 20 buttons, each 200 px high, in a 1080 × 1000 viewport.
struct ButtonList : Behaviour<ButtonList> {
  Vector2 scroll;
  std::vector<int> pressed;
  void OnGUI() override {
    scroll = GUI::BeginScrollView({0, 0, 1080, 1000}, scroll, {0, 0, 1000, 4000});
    for (int i = 0; i < 20; ++i)
      if (GUI::Button({0, i * 200.0f, 1080, 200}, "Item " + std::to_string(i))) {
        pressed.push_back(i);
        break;
      }
    GUI::EndScrollView();
  }
};

struct Fixture : UIFixture {
  ButtonList* list;
  Fixture() {
    list = app.CreateObject("list")->AddComponent<ButtonList>();
    Step();
  }
};

}  // namespace

TEST(ImmediateGui, ButtonPressesWhenATouchBeginsAndEndsOnIt) {
  Fixture f;
  f.Tap({500, 450});
  EXPECT_EQ(f.list->pressed, (std::vector<int>{2}));
  // Began on one button, ended on another: no press.
  f.Down({500, 100});
  f.app.input().QueueTouchMove(0, {500, 105});
  f.Up({500, 305});
  EXPECT_EQ(f.list->pressed.size(), 1u);
}

TEST(ImmediateGui, DraggingScrollsAndCancelsThePress) {
  Fixture f;
  f.Down({500, 900});
  f.Move({500, 500});
  EXPECT_FLOAT_EQ(f.list->scroll.y, 400.0f);
  f.Up({500, 500});
  EXPECT_TRUE(f.list->pressed.empty());
  // After scrolling 400 px, a tap at y = 450 is on item (450 + 400) / 200 = 4.
  f.Tap({500, 450});
  EXPECT_EQ(f.list->pressed, (std::vector<int>{4}));
}

TEST(ImmediateGui, ScrollIsClampedToTheContentAndRecordsVisibleControls) {
  Fixture f;
  f.Down({500, 950});
  f.Move({500, -9000});
  f.Up({500, -9000});
  EXPECT_FLOAT_EQ(f.list->scroll.y, 3000.0f);  // 4000 content − 1000 view
  auto center = f.ui().FindLabelCenter("Item 19");
  ASSERT_TRUE(center.has_value());
  EXPECT_FLOAT_EQ(center->y, 900.0f);
  EXPECT_FALSE(f.ui().FindLabelCenter("Item 0").has_value());  // scrolled out of view
}

TEST(ImmediateGui, WheelScrolls) {
  Fixture f;
  f.app.input().QueueScroll({0, -250});
  f.Step();
  EXPECT_FLOAT_EQ(f.list->scroll.y, 250.0f);
}

TEST(ImmediateGui, CallsOutsideTheUIPassThrow) {
  UIFixture f;
  f.app.RunAsCurrent([] { EXPECT_THROW(GUI::Button({0, 0, 1, 1}, "x"), std::logic_error); });
}

TEST(ImmediateGui, ASecondFingerTurnsThePressIntoAGesture) {
  Fixture f;
  f.app.input().QueueTouchDown(0, {500, 450});
  f.app.input().QueueTouchDown(1, {700, 450});
  f.Step();
  f.app.input().QueueTouchUp(0, {500, 450});
  f.app.input().QueueTouchUp(1, {700, 450});
  f.Step();
  f.Step();
  EXPECT_TRUE(f.list->pressed.empty());
  f.Tap({500, 450});  // a lone finger presses again
  EXPECT_EQ(f.list->pressed, (std::vector<int>{2}));
}

namespace {
// The fill drawn over a control's rectangle in the last UI pass.
std::optional<Color> FillAt(const UISystem& ui, Rect rect) {
  for (const auto& c : ui.drawList().commands())
    if (c.kind == UIDrawCommand::Kind::Fill && c.rect.x == rect.x && c.rect.y == rect.y && c.rect.width == rect.width &&
        c.rect.height == rect.height)
      return c.color;
  return std::nullopt;
}
bool Same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
}  // namespace

// The hover pointer gives the button under it the hover look, a finger down on it the pressed
// look; hovering never presses, and no hover shows while a finger is down or once it is gone.
TEST(ImmediateGui, HoverShowsTheHoverLookAndNeverPresses) {
  Fixture f;
  const GUIStyle& style = f.ui().gui().skin().button;
  const Rect item2{0, 400, 1080, 200}, item3{0, 600, 1080, 200};
  ASSERT_TRUE(FillAt(f.ui(), item2));
  EXPECT_TRUE(Same(*FillAt(f.ui(), item2), style.background));

  f.ui().hover(Vector2{500, 450});
  f.Step(5);
  EXPECT_TRUE(Same(*FillAt(f.ui(), item2), style.backgroundHover));
  EXPECT_TRUE(Same(*FillAt(f.ui(), item3), style.background)) << "only the button under the pointer";
  EXPECT_TRUE(f.list->pressed.empty()) << "hover never presses";

  f.Down({500, 650});
  EXPECT_TRUE(Same(*FillAt(f.ui(), item3), style.backgroundActive));
  EXPECT_TRUE(Same(*FillAt(f.ui(), item2), style.background)) << "no hover while a finger is down";
  f.Up({500, 650});
  f.Step();
  EXPECT_TRUE(Same(*FillAt(f.ui(), item2), style.backgroundHover)) << "the mouse hovers again after the click";

  f.ui().hover(std::nullopt);
  f.Step();
  EXPECT_TRUE(Same(*FillAt(f.ui(), item2), style.background));
  EXPECT_EQ(f.list->pressed, (std::vector<int>{3}));
}

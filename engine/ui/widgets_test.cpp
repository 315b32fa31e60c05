/*
 * Drives the widgets through whole application frames and checks what comes out: events,
 * rectangles and recorded draw commands. Each test builds its own UIFixture, places widgets in
 * screen coordinates from the top left, queues touches, keys or a hover position, and steps a
 * frame before looking. Layout and drawing results are read only after such a step, so a test that
 * changes a widget's fields steps again before it checks their effect on either.
 */
#include <gtest/gtest.h>

#include "engine/ui/ui_test_fixture.h"
#include "engine/ui/widgets.h"

#include <imgui.h>

using namespace engine;
using engine::testing::UIFixture;

namespace {

// Builds the structure Button::label() expects: the Text sits on a child object and fills the
// button, whose own rect alone sets the size of both.
Button* MakeButton(Application& app, const std::string& name, Rect r, const std::string& label) {
  GameObject* o = app.CreateObject(name);
  auto* b = o->AddComponent<Button>();
  b->rect = r;
  GameObject* t = app.CreateObject(name + " label");
  t->transform().SetParent(&o->transform());
  auto* text = t->AddComponent<Text>();
  text->fillParent = true;
  text->text = label;
  return b;
}

}  // namespace

TEST(Widgets, ClickGoesToTheTopmostInteractableButton) {
  UIFixture f;
  int below = 0, above = 0;
  Button* b1 = MakeButton(f.app, "Below", {0, 0, 400, 200}, "Below");
  Button* b2 = MakeButton(f.app, "Above", {100, 50, 400, 200}, "Above");
  auto s1 = b1->onClick.Subscribe([&] { ++below; });
  auto s2 = b2->onClick.Subscribe([&] { ++above; });
  // The point lies in both buttons, as they overlap from x 100 to 400 and y 50 to 200. The one
  // created later is on top and takes the tap alone.
  f.Tap({150, 100});
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 0);
  b2->interactable = false;  // a disabled button still blocks what lies below it
  f.Tap({150, 100});
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 0);
  // Left of x = 100 only the lower button is under the finger, which shows that it still works.
  f.Tap({50, 20});
  EXPECT_EQ(below, 1);

  // The list runs from front to back. It holds the labels although Text clears raycastTarget, and
  // the upper button although it is disabled by now.
  auto hits = f.ui().RaycastAll({150, 100});
  std::vector<std::string> names;
  for (auto* h : hits) names.push_back(h->gameObject().name);
  EXPECT_EQ(names, (std::vector<std::string>{"Above label", "Above", "Below label", "Below"}));
}

TEST(Widgets, ReleasingOutsideThePressedButtonIsNoClick) {
  UIFixture f;
  int clicks = 0;
  Button* b = MakeButton(f.app, "B", {0, 0, 200, 200}, "B");
  auto s = b->onClick.Subscribe([&] { ++clicks; });
  // The press lands on the button and the release far outside its 200 × 200 rect, so OnClick must
  // not run.
  f.Down({100, 100});
  f.Up({700, 700});
  EXPECT_EQ(clicks, 0);
}

TEST(Widgets, ToggleSliderAndInputFieldReportChanges) {
  UIFixture f;
  auto* toggle = f.app.CreateObject("T")->AddComponent<Toggle>();
  toggle->rect = {0, 0, 100, 100};
  auto* slider = f.app.CreateObject("S")->AddComponent<Slider>();
  slider->rect = {0, 200, 1000, 50};
  // The slider starts at 0, and setting its fields directly raises no event, so the first one
  // recorded comes from the touch.
  slider->maxValue = 10;
  slider->wholeNumbers = true;
  auto* field = f.app.CreateObject("F")->AddComponent<InputField>();
  field->rect = {0, 400, 600, 80};
  std::vector<std::string> events;
  auto a = toggle->onValueChanged.Subscribe([&](bool v) { events.push_back(v ? "on" : "off"); });
  auto b = slider->onValueChanged.Subscribe([&](float v) { events.push_back("slider " + std::to_string((int)v)); });
  auto c = field->onEndEdit.Subscribe([&](const std::string& t) { events.push_back("end " + t); });

  f.Tap({50, 50});
  // Pressing at 500 of 1000 already sets the value: 0.5 × 10 = 5. The move to 740 gives 7.4,
  // rounded to 7, and lifting the finger there adds no event.
  f.Down({500, 225});
  f.Move({740, 225});
  f.Up({740, 225});
  // The tap focuses the field, without which TypeText and Backspace would ignore what follows.
  f.Tap({100, 440});
  EXPECT_TRUE(field->isFocused());
  f.app.input().QueueText("abc");
  f.Step();
  // Backspace shortens "abc" to "ab" in a frame of its own, before Return ends the edit and
  // reports the text.
  f.app.input().QueueKey(KeyCode::Backspace, true);
  f.Step();
  f.app.input().QueueKey(KeyCode::Backspace, false);
  f.app.input().QueueKey(KeyCode::Return, true);
  f.Step();
  EXPECT_EQ(events, (std::vector<std::string>{"on", "slider 5", "slider 7", "end ab"}));
  EXPECT_FALSE(field->isFocused());
}

TEST(Widgets, VerticalLayoutStacksChildrenInOrderWithSpacing) {
  UIFixture f;
  GameObject* panel = f.app.CreateObject("Panel");
  auto* group = panel->AddComponent<VerticalLayoutGroup>();
  group->rect = {10, 20, 500, 1000};
  group->spacing = 16;
  group->childControlHeight = true;
  std::vector<Text*> texts;
  for (int i = 0; i < 3; ++i) {
    GameObject* o = f.app.CreateObject("Line" + std::to_string(i));
    o->transform().SetParent(&panel->transform());
    auto* t = o->AddComponent<Text>();
    t->fontSize = 32;
    // The middle text has two lines, so an error in the height of one child shows in the position
    // of the next.
    t->text = i == 1 ? "two\nlines" : "one";
    texts.push_back(t);
  }
  f.Step();
  // A line is 32 × 1.25 = 40 high. The group starts at y = 20, so the texts start at 20, 76 and
  // 172, the last one after the 80 of the two-line text.
  EXPECT_FLOAT_EQ(texts[0]->screenRect().y, 20.0f);
  EXPECT_FLOAT_EQ(texts[1]->screenRect().y, 20.0f + 40 + 16);
  EXPECT_FLOAT_EQ(texts[2]->screenRect().y, 20.0f + 40 + 16 + 80 + 16);
  EXPECT_FLOAT_EQ(texts[2]->screenRect().width, 500.0f);
  // The lookup goes by object name here, since the text of this element is "one".
  EXPECT_TRUE(f.ui().FindLabelCenter("Line2").has_value());
}

TEST(Widgets, DrawDataHoldsTheWidgetsForAPicture) {
  UIFixture f;
  MakeButton(f.app, "B", {0, 0, 300, 100}, "Press me");
  f.Step();
  ImDrawData* data = f.ui().BuildDrawData();
  ASSERT_NE(data, nullptr);
  // This count also relies on the button being in its normal state, as the hover look would add an
  // outline.
  EXPECT_EQ(data->TotalVtxCount, 4 + 7 * 4);  // the fill, and a quad per visible glyph of "Press me"
  EXPECT_EQ(data->DisplaySize.x, 1080.0f);
}

// A retained button shows the hover look under the hover pointer and the pressed look while a
// finger that began on it is on it; hovering never clicks.
TEST(Widgets, ButtonsDrawHoverAndPressedLooks) {
  UIFixture f;
  int clicks = 0;
  Button* b = MakeButton(f.app, "B", {100, 100, 300, 100}, "B");
  auto s = b->onClick.Subscribe([&] { ++clicks; });
  // Finds the button's background by its top-left corner. It reads the draw list anew on each
  // call, so it shows the state of the last frame stepped.
  auto fill = [&] {
    for (const auto& c : f.ui().drawList().commands())
      if (c.kind == UIDrawCommand::Kind::Fill && c.rect.x == 100 && c.rect.y == 100) return c.color;
    return Color::clear();
  };
  // Exact comparison works because Button::Draw passes its colours on without arithmetic.
  auto is = [](Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
  f.Step();
  EXPECT_TRUE(is(fill(), b->colors.normal));
  f.ui().hover(Vector2{150, 150});
  f.Step(3);
  EXPECT_TRUE(is(fill(), b->colors.highlighted));
  EXPECT_EQ(f.ui().StateOf(*b), SelectionState::Highlighted);
  f.ui().hover(Vector2{600, 150});
  f.Step();
  EXPECT_TRUE(is(fill(), b->colors.normal)) << "the pointer left the button";
  // The hover position is still off the button at x = 600, so the pressed look can come only from
  // the finger.
  f.Down({150, 150});
  EXPECT_TRUE(is(fill(), b->colors.pressed));
  f.Move({700, 700});
  EXPECT_TRUE(is(fill(), b->colors.normal)) << "the finger slid off";
  f.Up({700, 700});
  EXPECT_EQ(clicks, 0);
  // The pointer is back over the button, yet the disabled colour must win over the highlighted
  // one.
  b->interactable = false;
  f.ui().hover(Vector2{150, 150});
  f.Step();
  EXPECT_TRUE(is(fill(), b->colors.disabled));
}

// Wrapped texts in a layout take the lines they are drawn on, so long lines never overlap the next.
TEST(Widgets, WrappedLinesTakeTheirHeightInALayout) {
  UIFixture f;
  GameObject* panel = f.app.CreateObject("Panel");
  auto* group = panel->AddComponent<VerticalLayoutGroup>();
  group->rect = {0, 0, 400, 1000};
  group->childControlHeight = true;
  Text* lines[2];
  for (int i = 0; i < 2; ++i) {
    GameObject* o = f.app.CreateObject("Line" + std::to_string(i));
    o->transform().SetParent(&panel->transform());
    lines[i] = o->AddComponent<Text>();
    lines[i]->fontSize = 32;
  }
  lines[0]->text = "a long line of many words that cannot fit in four hundred pixels of width";
  lines[1]->text = "short";
  f.Step();
  const int drawn = f.ui().WrappedLineCount(lines[0]->text, 32, 400);
  // At least three lines make sure the text really wraps; a count of one would not tell wrapped
  // from unwrapped height.
  EXPECT_GE(drawn, 3);
  EXPECT_FLOAT_EQ(lines[0]->rect.height, drawn * 40.0f);
  // With no spacing set, the second text must begin exactly where the first one ends.
  EXPECT_FLOAT_EQ(lines[1]->screenRect().y, lines[0]->screenRect().yMax());
  // Without wrapping only line breaks count, and this text has none, so its height falls back to
  // 40 on the next layout.
  lines[0]->wordWrap = false;
  f.Step();
  EXPECT_FLOAT_EQ(lines[0]->rect.height, 40.0f) << "an unwrapped line is one line";
}

// A bar slider is one filled bar: the track is its whole rectangle, the fill runs from the left
// edge to the value, and no handle is drawn.
TEST(Widgets, ABarSliderDrawsItsTrackAndFillOnly) {
  UIFixture f;
  auto* slider = f.app.CreateObject("S")->AddComponent<Slider>();
  slider->rect = {100, 200, 800, 50};
  slider->look = Slider::Look::Bar;
  slider->value(0.25f);
  f.Step();
  std::vector<Rect> fills;
  // The slider is the only widget in the scene, so each fill found is its own, in drawing order:
  // the track, then the filled part.
  for (const auto& c : f.ui().drawList().commands())
    if (c.kind == UIDrawCommand::Kind::Fill) fills.push_back(c.rect);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].width, 800.0f);
  EXPECT_EQ(fills[0].height, 50.0f);
  EXPECT_EQ(fills[1].x, 100.0f);
  // A quarter of the range 0 to 1 fills a quarter of the width: 0.25 × 800 = 200.
  EXPECT_EQ(fills[1].width, 200.0f);
  EXPECT_EQ(fills[1].height, 50.0f);
  // At the minimum t is 0 and Draw leaves out the second fill altogether instead of adding one of
  // zero width.
  slider->value(0.0f);
  f.Step();
  int count = 0;
  for (const auto& c : f.ui().drawList().commands()) count += c.kind == UIDrawCommand::Kind::Fill;
  EXPECT_EQ(count, 1) << "an empty bar is the track alone";
}

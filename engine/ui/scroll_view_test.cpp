#include "engine/ui/scroll_view.h"

#include <gtest/gtest.h>

#include "engine/ui/ui_test_fixture.h"
#include "engine/ui/widgets.h"

using namespace engine;
using engine::testing::UIFixture;

namespace {

// A 400 px high scroll view at (0, 100) holding a column of 40 px lines (32 px font, no spacing).
struct LogView : UIFixture {
  ScrollView* view;
  GameObject* column;
  int lines = 0;
  LogView() {
    GameObject* panel = app.CreateObject("View");
    view = panel->AddComponent<ScrollView>();
    view->rect = {0, 100, 1080, 400};
    column = app.CreateObject("Column");
    column->transform().SetParent(&panel->transform());
    column->AddComponent<VerticalLayoutGroup>()->childControlHeight = true;
    Step();
  }
  void AddLines(int n) {
    for (int i = 0; i < n; ++i) {
      GameObject* o = app.CreateObject("Line" + std::to_string(++lines));
      o->transform().SetParent(&column->transform());
      auto* t = o->AddComponent<Text>();
      t->fontSize = 32;
      t->text = "line " + std::to_string(lines);
    }
    Step();
  }
  float LineTop(int i) { return app.Find("Line" + std::to_string(i))->GetComponent<Text>()->screenRect().y; }
};

}  // namespace

// New lines keep the newest in view; scrolled up by a drag, the view stays put as lines come;
// scrolled back to the end (by the wheel), it follows again.
TEST(ScrollView, FollowsTheNewestLineUntilScrolledAwayAndAgainAtTheEnd) {
  LogView f;
  f.AddLines(5);
  EXPECT_FLOAT_EQ(f.view->scrollPosition(), 0.0f) << "everything fits";
  EXPECT_FLOAT_EQ(f.LineTop(1), 100.0f);
  f.AddLines(15);  // 20 lines: 800 px of content in 400
  EXPECT_FLOAT_EQ(f.view->scrollPosition(), 400.0f);
  EXPECT_FLOAT_EQ(f.LineTop(20), 100.0f + 400 - 40) << "the newest line sits at the bottom";
  f.AddLines(1);
  EXPECT_FLOAT_EQ(f.view->scrollPosition(), 440.0f);

  f.Down({500, 200});
  f.Move({500, 300});  // the content follows the finger down: scrolled up by 100 px
  f.Up({500, 300});
  EXPECT_FLOAT_EQ(f.view->scrollPosition(), 340.0f);
  EXPECT_FALSE(f.view->following());
  f.AddLines(3);
  EXPECT_FLOAT_EQ(f.view->scrollPosition(), 340.0f) << "the lines read stay where they are";
  const float read = f.LineTop(12);
  f.app.Destroy(f.app.Find("Line1"));  // a log dropping its oldest line
  f.Step(2);
  EXPECT_FLOAT_EQ(f.LineTop(12), read) << "and stay when lines above them go";
  EXPECT_FLOAT_EQ(f.view->scrollPosition(), 300.0f);

  f.app.input().QueueScroll({0, -1000});  // the wheel down to the end
  f.Step();
  EXPECT_FLOAT_EQ(f.view->scrollPosition(), 23 * 40.0f - 400);
  EXPECT_TRUE(f.view->following());
  f.AddLines(2);
  EXPECT_FLOAT_EQ(f.view->scrollPosition(), 25 * 40.0f - 400);
}

// Content outside the view is neither hit nor found, and a drag on a button inside the view
// scrolls instead of clicking it.
TEST(ScrollView, ClipsItsContentAndADragOnAButtonScrolls) {
  LogView f;
  f.AddLines(20);
  GameObject* o = f.app.CreateObject("Inside");
  o->transform().SetParent(&f.column->transform());
  auto* button = o->AddComponent<Button>();
  button->rect.height = 80;
  int clicks = 0;
  auto s = button->onClick.Subscribe([&] { ++clicks; });
  f.Step();
  EXPECT_FLOAT_EQ(f.view->scrollPosition(), 20 * 40.0f + 80 - 400);
  EXPECT_FALSE(f.ui().FindLabelCenter("Line1").has_value()) << "scrolled out of the view";
  EXPECT_TRUE(f.ui().RaycastAll({500, 60}).empty()) << "above the view nothing shows";
  f.Down({500, 460});
  f.Move({500, 300});
  f.Up({500, 300});
  EXPECT_EQ(clicks, 0);
  EXPECT_FLOAT_EQ(f.view->scrollPosition(), 20 * 40.0f + 80 - 400) << "dragged up at the end: nothing further";
  f.Tap({500, 460});
  EXPECT_EQ(clicks, 1);
}

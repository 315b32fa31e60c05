/*
 * Tests the scene list, the on-screen log and the return shortcut by running a whole Application
 * frame by frame. Most tests start from MakeApp, which registers the list and log demo scenes and
 * runs one frame; they then queue input or write log lines, step frames, and check drawn texts,
 * log entries or the active scene's name. LogFixture goes on to the log demo and empties its log,
 * so its tests begin with no lines.
 */
#include <gtest/gtest.h>

#include "engine/ui/ui_system.h"
#include "shell/return_to_scene_selector.h"
#include "shell/scene_selector.h"
#include "shell/scrolling_log.h"
#include "shell/shell_scenes.h"

using namespace engine;

namespace {

std::unique_ptr<Application> MakeApp(int width, int height) {
  ApplicationSettings settings;
  settings.screenWidth = width;
  settings.screenHeight = height;
  auto app = std::make_unique<Application>(settings);
  app->Service<UISystem>();
  app->AddSceneToBuild("shell/SceneSelector.scene", shell::BuildSceneSelectorScene);
  app->AddSceneToBuild("shell/LogDemo.scene", shell::BuildLogDemoScene);
  app->LoadScene(0);
  // One frame lets the list scene start and draw, so callers can look for its texts at once.
  app->Frame(1.0f / 60);
  return app;
}

// Font size of the first drawn text that contains `needle`.
float FontOf(const Application& app, const std::string& needle) {
  const auto& ui = const_cast<Application&>(app).Service<UISystem>();
  for (const auto& cmd : ui.drawList().commands())
    if (cmd.kind == UIDrawCommand::Kind::Text && cmd.text.find(needle) != std::string::npos) return cmd.fontSize;
  // No expected size is negative, so a text that was not drawn fails the comparison.
  return -1;
}

}  // namespace

TEST(SceneSelector, FontSizesScaleWithTheScreenWidth) {
  struct Case {
    int width;
    float list;
    float label;
  };
  // The expected sizes are 47 and 40 scaled by width / 1080 and rounded down: at 1440, 62.67 gives
  // 62 and 53.33 gives 53.
  for (Case c : {Case{720, 31, 26}, Case{1080, 47, 40}, Case{1440, 62, 53}}) {
    auto app = MakeApp(c.width, c.width * 16 / 9);
    EXPECT_EQ(FontOf(*app, "SceneSelector.scene"), c.list) << c.width;
    EXPECT_EQ(FontOf(*app, "TORV Version:"), c.label) << c.width;
  }
}

TEST(SceneSelector, LabelsAndTheVersionText) {
  EXPECT_EQ(SceneSelector::LabelFromPath("a/b/Pong.scene"), "Pong.scene");
  EXPECT_EQ(SceneSelector::LabelFromPath("Plain"), "Plain");
  EXPECT_EQ(SceneSelector::LabelFromPath("dir/"), "");
  auto app = MakeApp(1080, 1920);
  auto& ui = app->Service<UISystem>();
  std::string version;
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  for (const auto& t : ui.VisibleTexts())
    if (t.rfind("TORV Version:", 0) == 0) version = t;
  EXPECT_EQ(version, "TORV Version: 0.1.0-sim \n TORV Int/Ext: INT \n TORV Engine Version: 0.1.0");
  EXPECT_TRUE(ui.FindLabelCenter("LogDemo.scene").has_value());
}

namespace {

struct LogFixture {
  // Built by its initializer, so the constructor body already has an application showing the list
  // scene.
  std::unique_ptr<Application> app = MakeApp(1080, 1920);
  ScrollingLog* log = nullptr;
  LogFixture(int maxCount) {
    app->LoadScene(1);
    app->Frame(1.0f / 60);
    log = app->FindObjectOfType<ScrollingLog>();
    log->MaxLogCount = maxCount;
    // The demo scene logs a line of its own when it starts; clearing it leaves the tests with just
    // the lines they write.
    ScrollingLog::Clear(*app);
    app->Frame(1.0f / 60);
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (const auto& e : log->entries())
      if (e) out.push_back(e->text);
    return out;
  }
};

}  // namespace

TEST(ScrollingLog, MaxLogCountKeepsTheNewestLines) {
  LogFixture f(3);
  for (int i = 1; i <= 5; ++i) f.app->log().Info("line " + std::to_string(i));
  // The entry list changes as each line is logged; the frame gives the destroyed objects time to
  // leave the panel's children.
  f.app->Frame(1.0f / 60);
  EXPECT_EQ(f.Shown(), (std::vector<std::string>{"line 3", "line 4", "line 5"}));
  auto* history = f.app->Find("LogHistory");
  EXPECT_EQ(history->children().size(), 3u);  // the removed entries' objects are gone
  // Start sets the spacing to half the font size, here the default of 32.
  EXPECT_EQ(f.log->LogHistory->spacing, 16.0f);
}

TEST(ScrollingLog, ZeroOrNegativeMaxKeepsEverythingAndLevelsLookAlike) {
  // Trimming is guarded by MaxLogCount > 0, so both values mean no limit.
  for (int max : {0, -1}) {
    LogFixture f(max);
    f.app->log().Info("a");
    f.app->log().Warning("b");
    f.app->log().Error("c");
    f.app->log().Exception("d");
    f.app->log().Assertion("e");
    EXPECT_EQ(f.Shown(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(f.log->entries().back()->fontSize, 32);
  }
}

TEST(ScrollingLog, ClearEmptiesAndTheNextLineStartsAFreshColumn) {
  LogFixture f(-1);
  f.app->log().Info("old");
  ScrollingLog::Clear(*f.app);
  // Logged before any frame has run since the clear, so the old entry's destruction must not take
  // the new one with it.
  f.app->log().Info("new");
  f.app->Frame(1.0f / 60);
  EXPECT_EQ(f.Shown(), (std::vector<std::string>{"new"}));
  EXPECT_EQ(f.app->Find("LogHistory")->children().size(), 1u);
  Application bare;  // no instance: nothing happens
  ScrollingLog::Clear(bare);
}

TEST(ReturnToSceneSelector, ReturningNeverMakesASecondPersistentInstance) {
  auto app = MakeApp(1080, 1920);
  ReturnToSceneSelector* first = ReturnToSceneSelector::Instance(*app);
  ASSERT_NE(first, nullptr);
  // Each round loads the list scene again and so builds another selector. If the copies did not
  // destroy themselves, three rounds would leave four instances.
  for (int round = 0; round < 3; ++round) {
    app->LoadScene(1);
    app->Frame(1.0f / 60);
    app->input().QueueKey(KeyCode::B, true);
    app->Frame(1.0f / 60);
    // The release lets the next round's press count as a new key down.
    app->input().QueueKey(KeyCode::B, false);
    app->Frame(1.0f / 60);
    app->Frame(1.0f / 60);
    EXPECT_EQ(app->activeScene()->name(), "SceneSelector");
  }
  EXPECT_EQ(app->FindObjectsOfType<ReturnToSceneSelector>().size(), 1u);
  EXPECT_EQ(ReturnToSceneSelector::Instance(*app), first);
}

TEST(SceneSelector, ATapAfterScrollingLoadsTheEntryUnderTheFinger) {
  ApplicationSettings settings;
  auto app = std::make_unique<Application>(settings);
  app->Service<UISystem>();
  app->AddSceneToBuild("shell/SceneSelector.scene", shell::BuildSceneSelectorScene);
  // Together with the list scene this makes 15 entries, 2880 pixels in all, so the list is taller
  // than the screen and can scroll.
  for (int i = 1; i < 15; ++i) app->AddSceneToBuild("demo/Scene" + std::to_string(i) + ".scene", [](Scene&) {});
  app->LoadScene(0);
  app->Frame(1.0f / 60);
  // Entries are 192 px high; drag the list up by 960 px (five entries).
  Input& in = app->input();
  in.QueueTouchDown(0, {300, 1500});
  app->Frame(1.0f / 60);
  in.QueueTouchMove(0, {300, 540});
  app->Frame(1.0f / 60);
  in.QueueTouchUp(0, {300, 540});
  app->Frame(1.0f / 60);
  EXPECT_EQ(app->activeScene()->name(), "SceneSelector");  // the drag pressed nothing
  // y = 100 now shows content y = 1060: entry 5.
  in.QueueTouchDown(0, {300, 100});
  app->Frame(1.0f / 60);
  in.QueueTouchUp(0, {300, 100});
  app->Frame(1.0f / 60);
  app->Frame(1.0f / 60);
  // Entry 5 covers content y from 960 to 1152, which includes 1060. The list scene has index 0, so
  // index 5 is Scene5.
  EXPECT_EQ(app->activeScene()->name(), "Scene5");
}

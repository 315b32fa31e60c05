/*
 * Checks the singleton lookup, the on-screen log and its line limit, the colour tags and the mesh
 * button, each on a few hand-made objects instead of the game's scene. The log tests fill in a
 * logger on an inactive panel and then activate it, because its start-up depends on those
 * settings. Results are read from the text component, where each log entry ends in a newline, so
 * counting newlines counts entries.
 */
#include <gtest/gtest.h>

#include "cargame/core/game_options.h"
#include "cargame/core/logger.h"
#include "cargame/core/rich_text.h"
#include "engine/ui/ui_test_fixture.h"

using namespace engine;

namespace {

struct LoggerFixture : engine::testing::UIFixture {
  Text* text = nullptr;
  Logger* logger = nullptr;
  // A log panel named "Logger" as the game has, made enabled or not.
  void Make(bool enableDebug, int maxLines = 15) {
    GameObject* panel = app.CreateObject("Logger");
    // Inactive while the fields are filled in, so the logger's start-up runs at the activation
    // below and sees them.
    panel->SetActive(false);
    text = panel->AddComponent<RichText>();
    logger = panel->AddComponent<Logger>();
    logger->debugAreaText = Ref<Text>(text);
    logger->enableDebug = enableDebug;
    logger->maxLines = maxLines;
    panel->SetActive(true);
  }
  size_t Lines() const { return static_cast<size_t>(std::count(text->text.begin(), text->text.end(), '\n')); }
};

}  // namespace

TEST(Singleton, FindsTheObjectInTheSceneOrMakesOneNamedAfterTheType) {
  engine::testing::UIFixture f;
  std::vector<std::string> errors;
  auto sub = f.app.log().logMessageReceived().Subscribe([&](const std::string& m, const std::string&, LogType t) {
    if (t == LogType::Error) errors.push_back(m);
  });
  Logger* made = Logger::Instance(f.app);
  EXPECT_EQ(made->gameObject().name, "_Logger");
  EXPECT_EQ(Logger::Instance(f.app), made) << "cached";
  f.app.Destroy(&made->gameObject());
  // Gives the destruction a frame to take effect before the next lookup.
  f.Step();
  GameObject* a = f.app.CreateObject("LogA");
  Logger* first = a->AddComponent<Logger>();
  f.app.CreateObject("LogB")->AddComponent<Logger>();
  EXPECT_EQ(Logger::Instance(f.app), first) << "a destroyed instance counts as missing; the first found wins";
  // Making a missing instance and returning the cached one log no error; only the lookup that met
  // two loggers does.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "There is more than one Logger in the scene.");
  EXPECT_EQ(GameOptions::Instance(f.app)->gameObject().name, "_GameOptions") << "one instance per type";
}

TEST(Logger, LinesAreColouredByLevelAndTheLimitEmptiesTheLog) {
  LoggerFixture f;
  f.Make(true);
  ASSERT_EQ(f.Lines(), 1u);
  EXPECT_NE(f.text->text.find("<color=\"white\">"), std::string::npos);
  EXPECT_NE(f.text->text.find(" Logger enabled</color>\n"), std::string::npos);
  // Removes the start-up line so that the count begins at zero. Splitting at newlines yields one
  // more piece than there are lines, the empty one after the last newline, so 14 lines already
  // reach the limit of 15.
  f.text->text.clear();
  for (int i = 1; i <= 14; ++i) f.logger->LogInfo("line " + std::to_string(i));
  EXPECT_EQ(f.Lines(), 14u) << "14 lines are 15 pieces: the next line empties the log first";
  f.logger->LogWarning("fifteenth");
  EXPECT_EQ(f.Lines(), 1u);
  EXPECT_EQ(f.text->text.rfind("<color=\"yellow\">", 0), 0u);
  EXPECT_NE(f.text->text.find(" fifteenth</color>\n"), std::string::npos);
  f.logger->LogError("bad");
  EXPECT_NE(f.text->text.find("<color=\"red\">"), std::string::npos);
  // The time is "HH:mm:ss.fff" after the colour tag.
  std::string line = f.text->text.substr(f.text->text.rfind("<color=\"red\">") + 13, 12);
  // The tag is 13 characters long and the time 12, so the colons fall on indexes 2 and 5 and the
  // dot on 8.
  for (size_t i : {2u, 5u}) EXPECT_EQ(line[i], ':') << line;
  EXPECT_EQ(line[8], '.') << line;
}

TEST(Logger, AHiddenLogIsDisabledButKeepsCollectingLines) {
  LoggerFixture f;
  f.Make(false);
  EXPECT_FALSE(f.text->enabled());
  EXPECT_FALSE(f.logger->enabled());
  EXPECT_TRUE(f.text->text.empty()) << "no start-up line";
  // The lookup has to include disabled components; otherwise it would make a second logger and
  // this line would never reach the panel's text.
  Logger::Instance(f.app)->LogInfo("kept");
  EXPECT_EQ(Logger::Instance(f.app), f.logger) << "found although disabled";
  EXPECT_NE(f.text->text.find(" kept</color>\n"), std::string::npos);
}

TEST(Logger, TheStartUpLineIgnoresTheLimit) {
  LoggerFixture f;
  // Built by hand instead of through Make, because the text must already be full when the panel is
  // activated.
  GameObject* panel = f.app.CreateObject("Logger");
  panel->SetActive(false);
  f.text = panel->AddComponent<RichText>();
  f.text->text = "a\nb\n";  // three pieces: a full log for a limit of 3
  f.logger = panel->AddComponent<Logger>();
  f.logger->debugAreaText = Ref<Text>(f.text);
  f.logger->enableDebug = true;
  f.logger->maxLines = 3;
  panel->SetActive(true);
  // The start-up line joins the two existing ones although the log is full. The next ordinary line
  // finds four pieces against a limit of 3 and empties the log before it is added.
  EXPECT_EQ(f.Lines(), 3u);
  f.logger->LogInfo("next");
  EXPECT_EQ(f.Lines(), 1u);
}

TEST(RichText, TagsSetTheColourOfEachLineAndAreNotShown) {
  Color base = Color::white();
  auto lines = RichText::Lines("<color=\"green\">12:00:00.000 go</color>\n<color=#ff0000>stop</color>\nplain\n", base);
  // The newline at the end does not produce a fourth, empty line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "12:00:00.000 go");
  // Compares channels only, so the exact shade behind the colour name is left open.
  EXPECT_GT(lines[0].color.g, lines[0].color.r);
  EXPECT_EQ(lines[1].text, "stop");
  EXPECT_FLOAT_EQ(lines[1].color.r, 1.0f);
  EXPECT_FLOAT_EQ(lines[1].color.g, 0.0f);
  EXPECT_EQ(lines[2].text, "plain");
  // The untagged line is back to the white base colour, so the red of the line before does not
  // carry over.
  EXPECT_FLOAT_EQ(lines[2].color.b, 1.0f);
  EXPECT_EQ(RichText::Lines("<color=nonsense>x", base)[0].text, "<color=nonsense>x") << "an unknown tag is text";
}

TEST(GameOptions, TheMeshButtonHidesAndShowsTheMesh) {
  engine::testing::UIFixture f;
  auto* mesh = f.app.CreateObject("ARMeshManager")->AddComponent<arplatform::ARMeshManager>();
  // The mesh manager need not run here: the toggle is checked through its material flag.
  mesh->enabled(false);
  auto* options = f.app.CreateObject("GameOptions")->AddComponent<GameOptions>();
  options->meshManager = Ref<arplatform::ARMeshManager>(mesh);
  GameObject* buttonObject = f.app.CreateObject("MeshButton");
  auto* button = buttonObject->AddComponent<Button>();
  GameObject* label = f.app.CreateObject("Label");
  // The toggle is handed only the button, so the label has to be a child for its text to be found.
  label->transform().SetParent(&buttonObject->transform(), false);
  Text* text = label->AddComponent<Text>();
  text->text = "MESHING ON";
  options->ToggleMeshVisibility(*button);
  EXPECT_TRUE(mesh->useInvisibleMaterial);
  EXPECT_FALSE(options->meshVisibilityOn);
  EXPECT_EQ(text->text, "MESHING OFF");
  options->ToggleMeshVisibility(*button);
  EXPECT_FALSE(mesh->useInvisibleMaterial);
  EXPECT_EQ(text->text, "MESHING ON");
}

/*
 * Checks the guide parser, the guides built into the program and the README table made from them.
 * The parser is fed short texts, good and broken, while the first and last tests use the real
 * build list and guides. The tests share no state, so they can run in any order.
 */
#include "app/guides.h"

#include <gtest/gtest.h>

#include "app/device.h"

namespace {

TEST(Guides, EverySceneOfTheBuildListHasAGuide) {
  auto app = torv::CreateDevice({});
  for (int i = 0; i < app->sceneCountInBuildSettings(); ++i) {
    const std::string name = engine::Application::SceneNameFromPath(app->GetScenePathByBuildIndex(i));
    EXPECT_NE(torv::FindGuide(name), nullptr) << "app/guides/" << name << ".md is missing";
  }
}

TEST(Guides, ParseReadsTitlePurposePhonesAndContinuedSteps) {
  const torv::Guide g = torv::ParseGuide("Pong",
                                         "# AR Pong\npurpose: Two players.\nphones: 2\n\n- Press Join\n  on both.\n- Play",
                                         "Pong.md");
  EXPECT_EQ(g.title, "AR Pong");
  EXPECT_EQ(g.purpose, "Two players.");
  EXPECT_EQ(g.phones, 2);
  ASSERT_EQ(g.steps.size(), 2u);
  // The line break and indent of the continued step collapse to one space, so "- Press Join" and "
  // on both." become a single step.
  EXPECT_EQ(g.steps[0], "Press Join on both.");
}

TEST(Guides, ParseNamesTheFileAndTheFault) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"purpose: x\nphones: 1\n- a", "Pong.md:1: the first line must be \"# Title\""},
      {"# T\nphones: 1\n- a", "Pong.md: no \"purpose:\" line"},
      {"# T\npurpose: x\nphones: 3\n- a", "\"phones:\" must be 1 or 2"},
      {"# T\npurpose: x\nphones: 1\n", "no \"- \" step"},
      {"# T\nwhat: x\n", "Pong.md:2: expected \"purpose:\""},
  };
  for (const Case& c : cases) {
    try {
      torv::ParseGuide("Pong", c.text, "Pong.md");
      // A non-fatal failure, so the remaining cases still run.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const std::invalid_argument& e) {
      // A substring match: a case may give the whole "Pong.md:1: ..." prefix or just the fault.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

TEST(Guides, SceneTableHasARowPerSceneFromItsGuide) {
  const std::string table = torv::SceneTableMarkdown({"SceneSelector"});
  // The row number is the position in the list passed in, so a lone scene gets 0.
  EXPECT_NE(table.find("| 0 | `SceneSelector` | Scene list |"), std::string::npos) << table;
  EXPECT_THROW(torv::SceneTableMarkdown({"NoSuchScene"}), std::invalid_argument);
}

}  // namespace

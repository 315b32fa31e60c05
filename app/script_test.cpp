/*
 * Checks the script language from its text to its running steps: how a line splits into tokens,
 * which error a bad line gives, and how the wait for a log line works with the expectation after
 * it. Only the wait test runs steps, on an Application with an empty scene; the others stop at
 * parsing.
 */
#include "app/script.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/run_command.h"
#include "app/script_context.h"
#include "engine/scene/application.h"

using namespace torv;

TEST(Script, TokenizerKeepsQuotedTextWhole) {
  // The raw string hands its backslashes on as they are, so it is the tokenizer that turns the
  // escapes into a quote, a backslash and a line break.
  auto t = TokenizeScriptLine(R"(expect text "Count Text" "a \"b\" \\ c\nd")");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[2].text, "Count Text");
  EXPECT_TRUE(t[2].quoted);
  EXPECT_EQ(t[3].text, "a \"b\" \\ c\nd");
  EXPECT_THROW(TokenizeScriptLine("tap \"open"), std::invalid_argument);
}

TEST(Script, ErrorsNameTheFileLineAndReason) {
  // A std::string, so that one case can hold a NUL byte. That case passes its length, 17, because
  // construction from a C string would stop at the NUL.
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"wait 1\n\n  fly away\n", "s.txt:3: unknown command \"fly\""},
      // A NUL inside a word once emptied the message that quoted it.
      {std::string("camera path \"a\0b\"\n", 17), "s.txt:1: control character 0x00 in the line"},
      {"wait 1e30\n", "s.txt:1: SECONDS must be between 0 and 86400"},
      {"wait x\n", "s.txt:1: SECONDS must be a finite number, not \"x\""},
      {"wait nan\n", "s.txt:1: SECONDS must be a finite number, not \"nan\""},
      {"# c\ntouch down 12 1 1\n", "s.txt:2: FINGER must be between 0 and 9"},
      {"key Hyper\n", "s.txt:1: unknown key \"Hyper\""},
      {"tap 1\n", "s.txt:1: expected: tap X Y, or tap \"LABEL\""},
      {"expect text \"a\"\n", "s.txt:1: expected: expect text \"NAME\" \"TEXT\""},
      {"fingers 0\n", "s.txt:1: N must be between 1 and 10"},
      {"tap \"x\n", "s.txt:1: unterminated quoted text"},
      {"frames -2\n", "s.txt:1: N must not be negative"},
      {"wait real 5 until \"x\"\n", "s.txt:1: expected: wait real SECONDS [until log \"TEXT\"]"},
  };
  for (const auto& c : cases) {
    try {
      ParseScript(c.text, "s.txt", DefaultScriptCommands());
      // Without this, a bad script that parses would pass unnoticed.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const ScriptError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Waiting on the wall clock for a line ends as soon as the line is there, and leaves it for the
// expectation after it; it goes on while only older (already matched) lines hold the text.
TEST(Script, WaitRealUntilALogLineEndsOnceItIsWritten) {
  engine::Application app;
  app.AddSceneToBuild("Empty.scene", [](engine::Scene&) {});
  app.LoadScene(0);
  app.Frame(0.0f);
  std::ostringstream out;
  ScriptContext ctx(app, 1.0f / 60.0f, out);
  auto run = [&](const std::string& text) {
    const int64_t before = app.time().frameCount();
    for (auto& step : ParseScript(text, "s.txt", DefaultScriptCommands())) {
      ctx.currentStep(step.where);
      step.run(ctx);
    }
    return app.time().frameCount() - before;
  };
  // The context has to exist by now, as it records only what is logged after it subscribes.
  app.log().Info("map built: ready");
  EXPECT_EQ(run("wait real 600 until log \"ready\"\n"), 0) << "the line was already written";
  EXPECT_EQ(run("expect log \"ready\"\n"), 0);
  EXPECT_EQ(ctx.failures(), 0);
  // The cursor is past the only matching line, so this wait lasts its full 0.1 s. The number of
  // frames depends on the clock, hence just "more than 0".
  EXPECT_GT(run("wait real 0.1 until log \"ready\"\n"), 0) << "the matched line does not count again";
}

TEST(Script, ParsesEveryCoreCommand) {
  const char* text =
      "wait 0.5\nframes 2\ntouch down 0 1 2\ntouch move 0 3 4\ntouch up 0 3 4\ntap 5 6\ntap \"OK\"\n"
      "fingers 5\nkey B\ntype \"abc\"\nscroll -40\nexpect log \"x\"\nexpect no log \"y\"\n"
      "expect text \"N\" \"T\"\nexpect scene \"S\"\n";
  auto steps = ParseScript(text, "all", DefaultScriptCommands());
  EXPECT_EQ(steps.size(), 15u);
  EXPECT_EQ(steps[6].where, "all:7");
  EXPECT_EQ(steps[6].source, "tap \"OK\"");
}

/*
 * Drives two phones through both networking scenes and checks the guidance text, tone and notes
 * after the user's actions. Frames are run between an action and the checks that depend on the
 * connection or the store.
 */
#include "networking/networking_next_steps.h"

#include <gtest/gtest.h>

#include "networking/networking_scenes.h"
#include "networking/two_phones_fixture.h"

using namespace engine;
using namespace Korvel::TORVExamples;
using Korvel::TORVExamples::testing::TwoPhones;
using shell::StepTone;

namespace {

shell::NextStep Step(Application& app) { return app.Service<shell::SceneGuidance>().Read(); }

TEST(NetworkingNextStep, LowLevelLeadsFromTypingAnIdToSendingOnEveryChannel) {
  TwoPhones p(BuildLowLevelNetworkingScene);
  EXPECT_EQ(Step(*p.a).text, "Type a session ID (or press Generate), then press Join");
  p.a->FindObjectOfType<SessionJoinPanel>()->idField->text("ROOM");
  EXPECT_EQ(Step(*p.a).text, "Press Join to join session \"ROOM\"");
  // Phone a joins before b and so becomes the host, which the role notes at the end depend on. The
  // step is read before a frame has run, while the session is still joining.
  TwoPhones::Join(*p.a, "ROOM");
  EXPECT_EQ(Step(*p.a).text, "Connecting…");
  p.Frames(3);
  shell::NextStep alone = Step(*p.a);
  EXPECT_EQ(alone.text, "Connected: now join session \"ROOM\" on the other phone");
  EXPECT_EQ(alone.tone, StepTone::Act);
  TwoPhones::Join(*p.b, "ROOM");
  p.Frames(3);
  for (Application* app : {p.a.get(), p.b.get()}) {
    shell::NextStep done = Step(*app);
    EXPECT_EQ(done.tone, StepTone::Done);
    EXPECT_NE(done.text.find("press Send Debug Message"), std::string::npos) << done.text;
    // An assertion, not an expectation: with a wrong count the test ends here, before notes[0] is
    // indexed below.
    ASSERT_EQ(done.notes.size(), 2u);
  }
  EXPECT_EQ(Step(*p.a).notes[0], "This phone hosts session \"ROOM\"");
  EXPECT_EQ(Step(*p.b).notes[0], "This phone joined session \"ROOM\"");
}

TEST(NetworkingNextStep, PersistentKeyValueAsksForATapUntilTheStoreReportsAColour) {
  TwoPhones p(BuildPersistentKeyValueScene);
  p.JoinBoth("COLORS");
  // The step is read on b while the touch goes to a, so b has to reach Done without a touch of its
  // own.
  EXPECT_EQ(Step(*p.b).text, "Tap the empty part of the screen to store a random colour under \"Color\"");
  p.a->input().QueueTouchDown(0, {500, 1700});
  p.a->input().QueueTouchUp(0, {500, 1700});
  p.Frames(4);
  // The store's report reaches both phones, so both are done.
  EXPECT_EQ(Step(*p.a).tone, StepTone::Done);
  EXPECT_EQ(Step(*p.b).tone, StepTone::Done);
}

}  // namespace

/*
 * Plays the scripted playthrough on a simulated phone and checks what the local phone logged and
 * when. A Playthrough fixture loads either the real scene or a bare controller with chosen
 * profiles, records each log message with the app's time, and moves time on only when a test calls
 * Seconds. The tests then look lines up by prefix, compare their times with the two-second steps
 * of the script, and read the controller, its mock players and the scene's guidance directly.
 */
#include "sharedspace/playthrough/example_play_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "arplatform/net/device_networking.h"
#include "arplatform/phones/phone_service.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"
#include "engine/scene/game_object.h"
#include "engine/ui/ui_system.h"
#include "sharedspace/playthrough/playthrough_scene.h"
#include "shell/scene_guidance.h"

namespace Korvel::TORVExamples::Vantle {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct LoggedLine {
  double time;
  std::string text;
};

// The local phone with an ExamplePlayController of `profiles`, and its log lines with their times.
struct Playthrough {
  std::unique_ptr<engine::Application> app;
  std::vector<LoggedLine> log;
  // Declared after app and log so that it is destroyed before them: its callback uses both.
  engine::Subscription logSubscription;

  // The local phone on the playthrough scene itself.
  Playthrough() { Load([](engine::Scene& scene) { BuildMockPlaythroughScene(scene); }); }
  explicit Playthrough(std::vector<arplatform::MockPlayerProfile> profiles) {
    // The profiles are captured by value and set while the scene is built, so they are in place
    // before the first frame runs.
    Load([profiles](engine::Scene& scene) {
      scene.CreateObject("ExamplePlayController")->AddComponent<ExamplePlayController>()->_playConfiguration.profiles =
          profiles;
    });
  }
  void Load(std::function<void(engine::Scene&)> build) {
    app = std::make_unique<engine::Application>();
    app->Service<engine::UISystem>();
    auto& device = app->Service<arplatform::sim::SimulatedDevice>();
    device.SetWorld(arplatform::sim::World::Default());
    device.settings().awarenessLoadSeconds = 0.0f;
    device.cameraRig().SetPose({{0.0f, 1.4f, -1.6f}, 0, 20});
    // Subscribed before LoadScene so that lines logged during loading are kept too. The callback
    // captures this, so the fixture must stay at the address where it was built.
    logSubscription = app->log().logMessageReceived().Subscribe([this](const std::string& m, const std::string&, engine::LogType) {
      log.push_back({app->time().time(), m});
    });
    app->AddSceneToBuild("sharedspace/Test.scene", std::move(build));
    app->LoadScene(0);
  }
  ExamplePlayController& controller() { return *app->FindObjectOfType<ExamplePlayController>(); }
  void Seconds(float s) {
    // Runs whole frames of 1/60 s; adding 0.5 rounds to the nearest count, so a float product just
    // under a whole number loses no frame. 1.9 s gives 114 frames and 0.2 s gives 12.
    for (int i = 0; i < static_cast<int>(s * 60.0f + 0.5f); ++i) app->Frame(kFrame);
  }
  // The time of the first line starting with `prefix`, or -1.
  double FirstAt(const std::string& prefix) const {
    for (const auto& l : log)
      if (l.text.rfind(prefix, 0) == 0) return l.time;
    // Since -1 is below any real time, EXPECT_GE(FirstAt(x), 0) also checks that the line was
    // logged at all. An upper bound alone would pass for a missing line, so it needs a lower bound
    // beside it.
    return -1;
  }
  int Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const LoggedLine& l) { return l.text.rfind(prefix, 0) == 0; }));
  }
};

// Two players join two seconds apart, then turn stable; the local phone logs what it sees of
// them, by their mock players' names; a profile that uses shared AR but no networking is never
// joined yet is marked stable.
TEST(ExamplePlayController, PlayersJoinTwoSecondsApartAndTurnStable) {
  Playthrough p({{.name = "Player 1"},
                 {.name = "Player 2"},
                 {.name = "Benched", .active = false},
                 {.name = "Spectator", .usesAR = false, .usesNetworking = false, .usesSharedARNetworking = true}});
  p.Seconds(0.5f);
  EXPECT_GE(p.FirstAt("Local SharedARNetworking initialized"), 0);
  EXPECT_GE(p.FirstAt("Local Networking initialized"), 0);
  EXPECT_GE(p.FirstAt("Local ARSession initialized"), 0);
  const auto& local = p.controller().localSharedArNetworking();
  ASSERT_TRUE(local);
  const auto& id = local->networking()->SessionIdentifier();
  EXPECT_EQ(std::string(id.begin(), id.end()), "Quickstart");
  EXPECT_EQ(p.Count("Added player: "), 0);

  // Brings the total to 7.5 s. The joins are expected just after 2 s and 4 s and the stable states
  // from 6 s, which leaves over a second to spare.
  p.Seconds(7.0f);
  EXPECT_TRUE(p.controller().playthroughDone());
  const double first = p.FirstAt("Added player: MockPlayer(Name: Player 1)");
  const double second = p.FirstAt("Added player: MockPlayer(Name: Player 2)");
  EXPECT_GE(first, 2.0);
  EXPECT_LT(first, 2.3);
  EXPECT_GE(second, 4.0);
  EXPECT_LT(second, 4.3);
  EXPECT_EQ(p.Count("Added player: "), 2);
  const double stable = p.FirstAt("Received state Stable from player MockPlayer(Name: Player 1))");
  EXPECT_GE(stable, 6.0);
  EXPECT_GE(p.FirstAt("Received state Stable from player MockPlayer(Name: Player 2))"), 6.0);
  EXPECT_GT(p.FirstAt("Received pose (T: ("), 6.0);
  EXPECT_GT(p.Count("Received pose (T: ("), 0);
  EXPECT_EQ(p.Count("Benched"), 0);

  const auto& config = p.controller()._playConfiguration;
  // Benched is inactive and left out, so Spectator sits at index 2. The ASSERT ends the test
  // before that index is used if the count is wrong.
  ASSERT_EQ(config.ActiveProfiles().size(), 3u);
  auto* spectator = config.GetMockPlayer(*config.ActiveProfiles()[2]);
  ASSERT_NE(spectator, nullptr);
  EXPECT_EQ(spectator->networking(), nullptr);
  EXPECT_EQ(spectator->peerState(), arplatform::PeerState::Stable);
  // The player's own networking is null, yet its shared-AR object still has a networking session,
  // one that was never connected.
  EXPECT_FALSE(spectator->sharedArNetworking()->networking()->IsConnected());
  // The players are phones in the room, so the local camera can see them.
  EXPECT_EQ(p.app->Service<arplatform::sim::PhoneService>().OtherPhones().size(), 3u);
}

// The scene's next step counts the players into the session, then says the playthrough is over,
// with a note per mock player.
TEST(ExamplePlayController, TheSceneNextStepFollowsThePlaythrough) {
  Playthrough p;
  auto step = [&] { return p.app->Service<shell::SceneGuidance>().Read(); };
  // Each stage's seconds come on top of those before it, so the step is read at 0.5, 2.5, 4.5 and
  // 6.5 s.
  struct Stage {
    float seconds;
    shell::StepTone tone;
    const char* says;
  } stages[] = {{0.5f, shell::StepTone::Wait, "0 of 2 in"},
                {2.0f, shell::StepTone::Wait, "1 of 2 in"},
                {2.0f, shell::StepTone::Wait, "The mock players are in"},
                {2.0f, shell::StepTone::Done, "The playthrough is over"}};
  for (const Stage& s : stages) {
    p.Seconds(s.seconds);
    const shell::NextStep now = step();
    EXPECT_EQ(now.tone, s.tone) << now.text;
    EXPECT_NE(now.text.find(s.says), std::string::npos) << now.text;
  }
  const auto notes = step().notes;
  // Three mock players give one note each, and the fourth is the closing note on where their
  // phones stand. Spectator has a note but is not among the "of 2", which counts only profiles
  // that use networking.
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0], "Player 1: in the session, Stable");
  EXPECT_EQ(notes[2], "Spectator: no networking, Stable");
}

// With nobody to bring in, one two-second wait still runs: the playthrough is not done at 1.9 s
// and is done at 2.1 s. The local phone stays connected after it ends.
TEST(ExamplePlayController, WithoutActiveProfilesItWaitsOnceAndEnds) {
  Playthrough p({{.name = "Benched", .active = false}});
  p.Seconds(1.9f);
  EXPECT_FALSE(p.controller().playthroughDone());
  p.Seconds(0.2f);
  EXPECT_TRUE(p.controller().playthroughDone());
  EXPECT_EQ(p.Count("Added player: "), 0);
  EXPECT_TRUE(p.controller().localSharedArNetworking()->networking()->IsConnected());
}

}  // namespace
}  // namespace Korvel::TORVExamples::Vantle

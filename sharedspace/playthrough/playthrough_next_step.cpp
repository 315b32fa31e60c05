/*
 * Turns the playthrough's current state into the guidance shown for the scene. Each read walks the
 * active profiles afresh, counting the networked players and those connected and adding a note for
 * each, and then picks the text from these counts and the controller's done flag. Nothing is
 * stored between reads.
 */
#include "sharedspace/playthrough/playthrough_next_step.h"

#include "shell/scene_guidance.h"

using namespace engine;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples::Vantle {

namespace {

NextStep Read(const ExamplePlayController& c) {
  const auto& config = c._playConfiguration;
  int joining = 0, joined = 0;
  NextStep step;
  for (const arplatform::MockPlayerProfile* profile : config.ActiveProfiles()) {
    const arplatform::MockPlayer* player = config.GetMockPlayer(*profile);
    // An active profile without a mock player adds to neither count and gets no note.
    if (player == nullptr) continue;
    const bool connected = player->networking() && player->networking()->IsConnected();
    if (profile->usesNetworking) ++joining;
    if (connected) ++joined;
    step.notes.push_back(profile->name + ": " + (connected ? "in the session" : player->networking() ? "not joined yet" : "no networking") +
                         ", " + arplatform::ToString(player->peerState()));
  }
  step.notes.push_back("Their phones stand about 1.2 m ahead of where this phone was when the scene began (Home goes "
                       "back there), screens towards you, each showing its name.");
  if (!c.playthroughDone()) {
    step.tone = StepTone::Wait;
    // With two networked players and one connected this reads "1 of 2 in"; once the counts are
    // equal the text moves on to the wait for stable.
    step.text = joined < joining ? "Mock players are joining the \"Quickstart\" session two seconds apart: " +
                                       std::to_string(joined) + " of " + std::to_string(joining) + " in"
                                 : "The mock players are in; in a moment they are marked stable";
    return step;
  }
  step.tone = StepTone::Done;
  step.text = "The playthrough is over: the mock players are stable and their poses stream into the log";
  return step;
}

}  // namespace

void ProvidePlaythroughNextStep(Scene& scene, ExamplePlayController& controller) {
  // The provider keeps a Ref and tests it at each read, returning an empty step when there is no
  // controller behind it.
  scene.app().Service<shell::SceneGuidance>().Provide(scene, [c = Ref<ExamplePlayController>(&controller)](Application&) {
    return c ? Read(*c.get()) : NextStep{};
  });
}

}  // namespace Korvel::TORVExamples::Vantle

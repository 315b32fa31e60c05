// The anchors sample's next step: a tap on a horizontal surface where the panel says, the
// anchor's report, then removing cubes by tapping them or with Clear Anchors.
#include "understanding/anchors/anchors_next_steps.h"
#include "understanding/anchors/anchors_without_planes_example_manager.h"
#include "understanding/anchors/tap_spots.h"

using namespace engine;
using namespace arplatform;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples {

// The checks run from the most basic need to the most specific and the first that applies answers,
// so later lines may rely on a running session, a frame and normal tracking.
NextStep AnchorsNextStep(const AnchorsWithoutPlanesExampleManager* manager, const ARSessionManager* sessionManager) {
  const ARSession* session = sessionManager != nullptr ? sessionManager->session().get() : nullptr;
  if (manager == nullptr || session == nullptr || session->state() != ARSessionState::Running)
    return {"Starting the AR session…", StepTone::Wait, {}};
  const ARFrame* frame = session->currentFrame();
  if (frame == nullptr || frame->camera().trackingState() != TrackingState::Normal)
    return {"Tracking is starting: hold the phone still for a moment", StepTone::Wait, {}};

  // An anchor is requested before its cube exists: 1 requested and 0 placed waits, 1 and 1 goes on
  // to the report.
  const size_t requested = manager->addedAnchorCount(), placed = manager->placedObjectCount();
  if (requested > placed) return {"Placing the anchor…", StepTone::Wait, {}};
  // While a cube stands this returns, so no tap spot is looked up and a missed tap is not
  // reported.
  if (placed > 0)
    return {placed == 1 ? "1 anchor placed, with its cube" : std::to_string(placed) + " anchors placed, each with its cube",
            StepTone::Done,
            {"Walk around (hold the right mouse button, W/A/S/D): each cube stays on its anchor",
             "Tap a cube to remove its anchor; Clear Anchors removes them all"}};

  // Stays empty without a camera or a matching spot. The hit type has to be the one the manager
  // uses for taps, or the panel could name places where a tap finds nothing.
  std::optional<TapSpot> spot;
  if (const Camera* camera = manager->Camera.get())
    spot = FindTapSpot(*frame, camera->pixelWidth(), camera->pixelHeight(), ARHitTestResultType::EstimatedHorizontalPlane,
                       [](const ARHitTestResult&) { return true; });
  const std::vector<std::string> notes{
      "No planes are detected here: a tap estimates a horizontal surface from the texture under it, so blank "
      "walls and the ceiling give nothing"};
  const std::string line =
      spot ? "Tap the floor or a table top at " + spot->words + " to place an anchor"
           : "Look down at the floor (hold the right mouse button, move the mouse down), then tap it to place an anchor";
  // Only a stored 0 counts as a miss; an empty value falls through to the plain instruction.
  const std::optional<int> lastResults = manager->lastResultCount();
  if (lastResults && *lastResults == 0) return {"That tap found no horizontal surface. " + line, StepTone::Problem, notes};
  return {line, StepTone::Act, notes};
}

void ProvideAnchorsNextStep(Scene& scene, AnchorsWithoutPlanesExampleManager& manager, ARSessionManager& session) {
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [manager = Ref<AnchorsWithoutPlanesExampleManager>(&manager),
              session = Ref<ARSessionManager>(&session)](Application&) {
        // The Refs are resolved on each read, so an object that is gone arrives as null and gives
        // the starting line.
        return AnchorsNextStep(manager.get(), session.get());
      });
}

}  // namespace Korvel::TORVExamples

// The hit tester's next step: planes first, then a tap on the floor where the panel says, then
// which surface the cube landed on.
#include <cmath>

#include "engine/core/format.h"
#include "understanding/anchors/anchors_next_steps.h"
#include "understanding/anchors/ar_hit_tester.h"
#include "understanding/anchors/tap_spots.h"

using namespace engine;
using namespace arplatform;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples {

namespace {

// A cube this close to the floor's height stands on the floor.
constexpr float kOnFloorMetres = 0.03f;

// The count takes in planes of every alignment, while the floor is picked from horizontal ones
// only, so a count above zero can come with a null floor. The pointer is borrowed from the
// session's anchors and is used only within one evaluation of the step.
struct Planes {
  int count = 0;
  const ARPlaneAnchor* floor = nullptr;  // the lowest horizontal plane: nothing lies below the floor
};

Planes FindPlanes(const ARSession& session) {
  Planes planes;
  for (const auto& anchor : session.anchors()) {
    if (anchor->anchorType() != AnchorType::Plane) continue;
    ++planes.count;
    const auto& plane = static_cast<const ARPlaneAnchor&>(*anchor);
    if (plane.alignment() != PlaneAlignment::Horizontal) continue;
    // The strict comparison keeps the earlier of two planes at equal height. Planes at y = 0.7 and
    // then y = 0.0 leave the second as the floor.
    if (planes.floor == nullptr || plane.transform().GetPosition().y < planes.floor->transform().GetPosition().y)
      planes.floor = &plane;
  }
  return planes;
}

// Compares heights only, not which plane was hit: with the floor at 0, a cube at 0.01 stands on
// it, and one at 0.70 is described by its height above it.
std::string WhereItStands(const GameObject& cube, const ARPlaneAnchor* floor) {
  if (floor == nullptr) return "The cube stands on a plane";
  const float height = cube.transform().position().y - floor->transform().GetPosition().y;
  if (std::fabs(height) < kOnFloorMetres) return "The cube stands on the floor";
  return "The cube stands on a surface " + fmtx::F2(height) + " m above the floor";
}

}  // namespace

// The first condition that fits supplies the text, so the order matters: session, tracking,
// outcome of the last tap, then how to make the next one. Null arguments are allowed and read as a
// session still starting.
NextStep HitTesterNextStep(const ARHitTester* tester, const ARSessionManager* manager) {
  const ARSession* session = manager != nullptr ? manager->session().get() : nullptr;
  if (tester == nullptr || session == nullptr || session->state() != ARSessionState::Running)
    return {"Starting the AR session…", StepTone::Wait, {}};
  const ARFrame* frame = session->currentFrame();
  if (frame == nullptr || frame->camera().trackingState() != TrackingState::Normal)
    return {"Tracking is starting: hold the phone still for a moment", StepTone::Wait, {}};

  const Planes planes = FindPlanes(*session);
  std::optional<TapSpot> spot;
  if (const Camera* camera = tester->Camera.get(); camera != nullptr && planes.floor != nullptr) {
    const ARPlaneAnchor* floor = planes.floor;
    // Uses the tester's own camera size and hit-test kinds, so the prediction matches what
    // TouchBegan will do. Comparing anchor pointers rejects a spot whose first hit is another
    // plane, such as a table in front of the floor, or has no anchor.
    spot = FindTapSpot(*frame, camera->pixelWidth(), camera->pixelHeight(), tester->HitTestType,
                       [floor](const ARHitTestResult& first) { return first.anchor.get() == floor; });
  }
  const std::string lookDown =
      "Look down at the floor (hold the right mouse button, move the mouse down) until its plane shows in the "
      "lower half of the screen";
  const std::string tap = spot ? "Tap the floor at " + spot->words : lookDown;
  std::vector<std::string> notes;
  if (planes.count > 0)
    notes.push_back("Planes found: " + std::to_string(planes.count) +
                    ", drawn as outlines; a tap lands on a plane only inside its outline");

  const std::optional<int> lastResults = tester->lastResultCount();
  const auto& placed = tester->placedObjects();
  // Tested before the placed cubes, so a miss is reported even when earlier taps succeeded.
  if (lastResults && *lastResults == 0)
    return {"That tap hit no plane. " + tap + (spot ? " to place a cube" : ""), StepTone::Problem, notes};
  // ClearObjects empties the list but keeps the last count, so after clearing, a count of 2 alone
  // must not lead here; the empty test also guards back().
  if (lastResults && !placed.empty() && placed.back()) {
    notes.insert(notes.begin(), "Tap again for another cube; Clear Objects removes them");
    return {WhereItStands(*placed.back(), planes.floor), StepTone::Done, notes};
  }
  if (planes.count == 0)
    return {"Look around the room (hold the right mouse button and move the mouse) until outlined planes appear",
            StepTone::Act, notes};
  if (spot) return {tap + " to place a cube", StepTone::Act, notes};
  return {lookDown, StepTone::Act, notes};
}

void ProvideHitTesterNextStep(Scene& scene, ARHitTester& tester, ARSessionManager& session) {
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [tester = Ref<ARHitTester>(&tester), session = Ref<ARSessionManager>(&session)](Application&) {
        return HitTesterNextStep(tester.get(), session.get());
      });
}

}  // namespace Korvel::TORVExamples

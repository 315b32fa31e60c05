/*
 * Turns the live state of the car game into one line of advice with a tone and optional notes.
 * CarGameNextStep picks the stage: no mission, mission complete, some item still unplaced
 * (Placing), or everything placed (Driving). Both stage functions look among the manager's
 * children for reticle holders, which link a mission item to its copy in the scene, and match them
 * by the item's address. Nothing is cached or changed in the game, so each call works out the
 * answer afresh. ProvideCarGameNextStep hands the scene's guidance service a callback that makes
 * this call.
 */
#include "cargame/car_game_next_step.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "cargame/car/car_controller.h"
#include "cargame/reticle/ar_placement_reticle.h"

using namespace engine;
using shell::NextStep;
using shell::StepTone;

namespace {

constexpr const char* kLookHow = "right mouse button + move the mouse";

NextStep Line(std::string text, StepTone tone) {
  NextStep step;
  step.text = std::move(text);
  step.tone = tone;
  return step;
}

std::string Metres(float metres) { return fmt::format("{:.1f} m", metres); }

// A distance short of `limit`, with a second decimal where one would round it up to the limit.
std::string MetresShortOf(float metres, float limit) {
  // With a limit of 0.5, 0.47 rounds to 0.5 and is written "0.47 m", while 0.42 rounds to 0.4 and
  // stays "0.4 m". Without this the text could say that 0.5 m is too close when 0.5 m is needed.
  return std::round(metres * 10.0f) / 10.0f >= limit ? fmt::format("{:.2f} m", metres) : Metres(metres);
}

// Higher than this above the car's floor, a spot is out of the car's reach.
constexpr float kReachableHeight = 0.15f;

// Returns a pointer into the mission's own list, not a copy, because PlacedCopy compares
// addresses. It is null when the mission has no car.
const PlayerItem* CarItem(const PlayerMission& mission) {
  for (const PlayerItem& item : mission.PlayerItems)
    if (item.ItemType == ItemType::Car) return &item;
  return nullptr;
}

// The reticle that waits for its item, or null (between a placement and the next reticle).
const ARPlacementReticle* WaitingReticle(const PlayerMissionManager& manager) {
  for (const auto& child : manager.gameObject().children())
    if (auto* reticle = child->GetComponent<ARPlacementReticle>(); reticle != nullptr && !reticle->objectPlaced)
      return reticle;
  return nullptr;
}

// The placed copy of the mission's item `item`, or null.
GameObject* PlacedCopy(const PlayerMissionManager& manager, const PlayerItem* item) {
  // The match is by address, so `item` must be the element inside the mission's PlayerItems; a
  // copied PlayerItem would find nothing. The result can also be null after a match, when the
  // holder's Placement is empty, so callers test it.
  for (const auto& child : manager.gameObject().children())
    if (auto* reticle = child->GetComponent<ARPlacementReticle>();
        reticle != nullptr && reticle->placedObject && reticle->placedObject->PlayerItem == item)
      return reticle->placedObject->Placement.get();
  return nullptr;
}

NextStep Placing(const PlayerMissionManager& manager, const PlayerMission& mission,
                 const arplatform::ARMeshManager* meshing) {
  int flags = 0, placedFlags = 0;
  for (const PlayerItem& item : mission.PlayerItems)
    if (item.ItemType == ItemType::Flag) {
      ++flags;
      placedFlags += item.PlacementState == PlacementState::Placed ? 1 : 0;
    }
  const ARPlacementReticle* reticle = WaitingReticle(manager);
  const PlayerItem* item = reticle != nullptr && reticle->placedObject ? reticle->placedObject->PlayerItem : nullptr;
  // Covers both a missing reticle and one that has no item attached yet; past this line `reticle`
  // and `item` are both non-null.
  if (item == nullptr) return Line("Getting the next item ready…", StepTone::Wait);
  const bool car = item->ItemType == ItemType::Car;
  // The waiting flag is numbered after those already placed: with 1 of 3 placed it reads "flag 2
  // of 3".
  const std::string what = car ? "the car" : fmt::format("flag {} of {}", placedFlags + 1, flags);
  NextStep step;
  if (car)
    step.notes = {"The car drives best on the floor; on the table top it can drive off the edge",
                  "Walls and the sides of furniture are never offered: the ring turns red there"};
  else
    step.notes = {fmt::format("Each flag stands at least {} from the car; spread them out to make a course",
                              Metres(item->MinDistance)),
                  "Walls and the sides of furniture are never offered: the ring turns red there"};
  switch (reticle->spot()) {
    case ARPlacementReticle::Spot::None:
      // Zero mesh objects means the scan has produced nothing yet, so the player can only wait.
      // Once some mesh exists, or when no mesh manager was given, the advice is to aim the view
      // instead.
      if (meshing != nullptr && meshing->meshObjectCount() == 0) {
        step.text = "Scanning the room: the floor's mesh appears in a moment";
        step.tone = StepTone::Wait;
      } else {
        step.text = fmt::format("No scanned surface under the view centre yet: hold the view on the floor for a "
                                "moment ({}) until the ring shows, to place {}",
                                kLookHow, what);
        step.tone = StepTone::Act;
      }
      break;
    case ARPlacementReticle::Spot::Steep:
      step.text = fmt::format("The ring is on a wall or a steep side: look down at the floor ({}) to place {}",
                              kLookHow, what);
      step.tone = StepTone::Problem;
      break;
    case ARPlacementReticle::Spot::TooClose:
      step.text = fmt::format("Too close to the car: {}, and {} needs at least {}. Look further from the car "
                              "until the ring turns green",
                              MetresShortOf(reticle->distanceToCar(), item->MinDistance), what,
                              Metres(item->MinDistance));
      step.tone = StepTone::Problem;
      break;
    case ARPlacementReticle::Spot::Allowed: {
      // A flag on a table top or a seat is allowed, but the car, which cannot climb, never gets there.
      const GameObject* visual = reticle->customReticle.get();
      const GameObject* carCopy = car ? nullptr : PlacedCopy(manager, CarItem(mission));
      // Height of the ring over the placed car. It stays 0, and so counts as reachable, while the
      // car itself is being placed or when either object is missing. A ring at y 0.75 with the car
      // at 0.02 gives 0.73, above the 0.15 limit; a ring below the car gives a negative value and
      // passes.
      const float above = visual != nullptr && carCopy != nullptr
                              ? visual->transform().position().y - carCopy->transform().position().y
                              : 0.0f;
      if (above > kReachableHeight) {
        step.text = fmt::format("The ring is {} above the car's floor (a table top or a seat): the car cannot drive "
                                "up there. Aim at the floor for {}",
                                Metres(above), what);
        step.tone = StepTone::Problem;
      } else {
        step.text = car ? "Green ring: click the phone's screen (away from the buttons) to place the car there"
                        : fmt::format("Green ring {} from the car: click the screen (away from the buttons) to place "
                                      "{} there",
                                      Metres(reticle->distanceToCar()), what);
        step.tone = StepTone::Act;
      }
      break;
    }
  }
  return step;
}

NextStep Driving(const PlayerMissionManager& manager, const PlayerMission& mission, const Camera* camera) {
  GameObject* car = PlacedCopy(manager, CarItem(mission));
  // Every item is marked Placed by now, but the car's copy is looked up separately and may not be
  // found.
  if (car == nullptr) return Line("Place the car first: press Restart", StepTone::Problem);
  const Vector3 carAt = car->transform().position();
  Vector3 forward = car->transform().forward();
  // Height is dropped here and from `to` below, so a car tilted on a slope or a flag at another
  // level changes neither the bearing nor the distance along the floor.
  forward.y = 0;
  int left = 0, flags = 0;
  // Starting at infinity lets the first flag found win, and a value that is still infinite after
  // the loop means no unreached flag has a copy to point at.
  float nearest = std::numeric_limits<float>::infinity();
  Vector3 toNearest;
  for (const PlayerItem& item : mission.PlayerItems) {
    if (item.ItemType != ItemType::Flag) continue;
    ++flags;
    if (item.TargetReached) continue;
    // Counted before the copy is looked up, so a flag without one still appears in the "to go"
    // number.
    ++left;
    GameObject* flag = PlacedCopy(manager, &item);
    if (flag == nullptr) continue;
    Vector3 to = flag->transform().position() - carAt;
    to.y = 0;
    if (to.magnitude() < nearest) {
      nearest = to.magnitude();
      toNearest = to;
    }
  }
  if (left == 0 || !std::isfinite(nearest)) return Line("Drive into the flags", StepTone::Act);
  // Turning right from forward is positive: the sign of forward × to along up.
  float bearing = Vector3::Angle(forward, toNearest);
  // With forward (0, 0, 1) and a flag towards (1, 0, 0), the cross product's y is 1 and the
  // bearing stays 90, "right of the car"; towards (-1, 0, 0) it is -1 and the bearing becomes -90,
  // on the left.
  if (Vector3::Cross(forward, toNearest).y < 0) bearing = -bearing;
  NextStep step;
  step.text = fmt::format("Drive into the nearest flag: {}, {} ({} of {} flags to go)", Metres(nearest),
                          CarRelativeSide(bearing), left, flags);
  step.tone = StepTone::Act;
  step.notes = {"Hold Go or Back (or the up and down arrows) to drive; Left and Right turn the car only while it moves",
                "The arrow keys can be held together: up and left drive a curve"};
  if (camera != nullptr) {
    // Viewport x and y run from 0 to 1 across the view. Depth is tested first because x and y
    // mislead for a point behind the camera. Only one direction is given, sideways before
    // vertical: (-0.3, 1.4) in front of the camera yields "turn left".
    const Vector3 view = camera->WorldToViewportPoint(carAt);
    const char* way = view.z <= 0 ? "turn around"
                      : view.x < 0 ? "turn left"
                      : view.x > 1 ? "turn right"
                      : view.y < 0 ? "look down"
                      : view.y > 1 ? "look up"
                                   : nullptr;
    if (way != nullptr)
      step.notes.insert(step.notes.begin(), fmt::format("The car is out of view: {} ({})", way, kLookHow));
  }
  return step;
}

}  // namespace

// The bands mirror each other left and right and include their upper bound, so the tests must stay
// in rising order: 10 is still ahead, -45 is ahead left, 110 is right and 165 is behind.
const char* CarRelativeSide(float bearing) {
  const float a = std::fabs(bearing);
  const bool right = bearing > 0;
  if (a <= 10) return "ahead of the car";
  if (a <= 70) return right ? "ahead right of the car" : "ahead left of the car";
  if (a <= 110) return right ? "right of the car" : "left of the car";
  if (a <= 160) return right ? "behind right of the car" : "behind left of the car";
  return "behind the car";
}

NextStep CarGameNextStep(const PlayerMissionManager* manager, const Camera* camera,
                         const arplatform::ARMeshManager* meshing) {
  const PlayerMission* mission = manager != nullptr ? manager->currentMission() : nullptr;
  if (mission == nullptr) return Line("No mission is running: press Restart", StepTone::Problem);
  // Tested before the item states, so a finished mission never falls through to placing or driving
  // advice.
  if (mission->PlayerMissionState == PlayerMissionState::Completed) {
    int flags = 0;
    for (const PlayerItem& item : mission->PlayerItems) flags += item.ItemType == ItemType::Flag ? 1 : 0;
    return Line(fmt::format("Mission complete: all {} flags reached. Press Restart to play again", flags),
                StepTone::Done);
  }
  // One unplaced item is enough to stay in the placing stage; Driving relies on all of them being
  // marked Placed.
  for (const PlayerItem& item : mission->PlayerItems)
    if (item.PlacementState != PlacementState::Placed) return Placing(*manager, *mission, meshing);
  return Driving(*manager, *mission, camera);
}

void ProvideCarGameNextStep(Scene& scene, PlayerMissionManager* manager, Camera* camera,
                            arplatform::ARMeshManager* meshing) {
  Ref<PlayerMissionManager> managerRef(manager);
  Ref<Camera> cameraRef(camera);
  Ref<arplatform::ARMeshManager> meshingRef(meshing);
  // The callback runs after this function has returned, so it captures the Refs by value and
  // resolves them on every call. CarGameNextStep accepts null for all three.
  scene.app().Service<shell::SceneGuidance>().Provide(scene, [managerRef, cameraRef, meshingRef](Application&) {
    return CarGameNextStep(managerRef.get(), cameraRef.get(), meshingRef.get());
  });
}

/*
 * Each frame a ray from the camera picks a spot, the spot is judged for slope and distance to the
 * car, and an allowed one is passed straight on to the placing step, which acts only if a touch
 * has just begun. The visual, its material and the distance text are refreshed on each hit, touch
 * or not. The shared placement record carries the template in and the placed copy out, and once it
 * holds a copy the search stops.
 */
#include "cargame/reticle/ar_placement_reticle.h"

#include "cargame/car/car_controller.h"
#include "cargame/core/game_manager.h"
#include "cargame/core/logger.h"
#include "cargame/missions/placed_object_item.h"
#include "cargame/missions/player_mission_manager.h"
#include "cargame/reticle/block_ui_extensions.h"
#include "cargame/reticle/reticle_resources.h"
#include "engine/core/format.h"
#include "engine/input/enhanced_touch.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"

using namespace engine;

void ARPlacementReticle::Awake() {
  GameManager::Instance(app());  // placing reads enhanced touch, which the game manager turns on
  GameObject& resource = LoadReticleResource(*gameObject().scene());
  GameObject* visual = app().Instantiate(resource, &transform());
  visual->transform().position(Vector3::zero());
  visual->SetActive(false);
  customReticle = Ref<GameObject>(visual);
  // The visual is already inactive here, so both lookups pass true to reach inactive objects. The
  // material is kept now, before Update swaps in another.
  reticleOverlayText = Ref<Text>(visual->GetComponentInChildren<Text>(true));
  if (auto* renderer = visual->GetComponentInChildren<MeshRenderer>(true)) _ownMaterial = renderer->sharedMaterial;
}

void ARPlacementReticle::Update() {
  // objectPlaced stays set even if the placed copy is later destroyed, so a finished reticle does
  // not start again.
  if ((placedObject && placedObject->Placement) || objectPlaced) return;
  Camera* camera = mainCamera.get();
  if (camera == nullptr) return;
  Logger* logger = Logger::Instance(app());
  Vector3 origin = camera->transform().position();
  logger->LogInfo(fmtx::ToString(origin));
  RaycastHit hit;
  if (!Physics::Raycast(app(), origin, camera->transform().forward(), hit, kRayLength,
                        LayerMask::GetMask(app(), RAYCAST_LAYER))) {
    _spot = Spot::None;
    WarnOnTouch("Nothing placed: no surface under the reticle; aim at the floor until the ring shows");
    return;
  }
  GameObject* visual = customReticle.get();
  if (visual != nullptr) {
    visual->SetActive(true);
    visual->transform().SetPositionAndRotation(hit.point, Quaternion::FromToRotation(Vector3::up(), hit.normal));
  }
  // The limit itself still passes: with 30, a face tilted 30 degrees is allowed and one at 31 is
  // steep.
  const GlobalGameSettings& settings = GameManager::Instance(app())->GlobalGameSettings();
  auto* renderer = gameObject().GetComponentInChildren<MeshRenderer>(true);
  // Walls and the sides of furniture are never offered: nothing could stand there.
  bool steep = Vector3::Angle(Vector3::up(), hit.normal) > settings.MaxPlacementSlopeDegrees;
  bool tooClose = false;
  bool carPlaced = PlayerMissionManager::Instance(app())->CarWasPlaced();
  if (carPlaced) {
    // The first child is the visual, just moved to the hit, so this measures from the car to the
    // current spot.
    Transform* first = transform().childCount() > 0 ? transform().GetChild(0) : nullptr;
    Vector3 at = first != nullptr ? first->position() : hit.point;
    _distanceToCar = Vector3::Distance(CarController::Instance(app())->transform().position(), at);
    if (Text* text = reticleOverlayText.get()) text->text = fmtx::ZeroHash(_distanceToCar);
    // With a MinDistance of 1, a spot at 0.8 m is too close and one at exactly 1 m is allowed.
    // Without an item the minimum is 0, which no distance falls below.
    float minDistance = placedObject && placedObject->PlayerItem ? placedObject->PlayerItem->MinDistance : 0.0f;
    tooClose = _distanceToCar < minDistance;
  }
  // Steep wins when both apply, so a wall right beside the car still gets the slope warning.
  _spot = steep ? Spot::Steep : tooClose ? Spot::TooClose : Spot::Allowed;
  if (renderer != nullptr) {
    if (_spot != Spot::Allowed)
      renderer->sharedMaterial = settings.UnavailableReticleMaterial;
    else
      renderer->sharedMaterial = carPlaced ? settings.AvailableReticleMaterial : _ownMaterial;
  }
  if (steep) WarnOnTouch("Nothing placed: the ring is on a wall or a steep side; aim at the floor or a table top");
  if (_spot != Spot::Allowed) return;
  PlaceObject(hit.point);
}

// Requiring the Began phase gives one warning per tap instead of one per frame while the finger
// rests.
void ARPlacementReticle::WarnOnTouch(const char* why) {
  const std::vector<Touch>& touches = EnhancedTouch::activeTouches(app());
  if (!touches.empty() && touches[0].phase == TouchPhase::Began &&
      !BlockUIExtensions::IsPointOverUIObject(app(), touches[0].position, {"Logger"}))
    Logger::Instance(app())->LogWarning(why);
}

// Runs on every frame with an allowed spot. A finger held down and swept onto such a spot places
// nothing, because its touch began earlier.
void ARPlacementReticle::PlaceObject(Vector3 location) {
  const std::vector<Touch>& touches = EnhancedTouch::activeTouches(app());
  if (touches.empty()) return;
  const Touch& touch = touches[0];
  if (BlockUIExtensions::IsPointOverUIObject(app(), touch.position, {"Logger"})) return;
  if (touch.phase != TouchPhase::Began) return;
  if (!placedObject || placedObject->Placement) return;
  GameObject* original = placedObject->Template.get();
  if (original == nullptr) {
    Logger::Instance(app())->LogError("The item to place has no template; nothing is placed");
    return;
  }
  GameObject* copy = app().Instantiate(*original, location, Quaternion::identity(), &transform());
  // Recorded before the event fires, so listeners already find the copy; objectPlaced is still
  // false while they run.
  placedObject->Placement = Ref<GameObject>(copy);
  copy->AddComponent<PlacedObjectItem>()->PlayerItem = placedObject->PlayerItem;
  Logger::Instance(app())->LogInfo("Object Created...");
  OnObjectPlaced.Invoke();
  objectPlaced = true;
  if (GameObject* visual = customReticle.get()) visual->SetActive(false);
}

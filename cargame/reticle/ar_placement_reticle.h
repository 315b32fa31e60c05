// ARPlacementReticle: places one mission item on a real surface. Added to a reticle holder by
// the mission manager, it makes the reticle visual (a copy of the built-in "Reticle" resource,
// the holder's first child); every frame until the item is placed it casts a ray from the AR
// camera straight ahead, at most 10 m, against the environment mesh (layer "ARMeshLiDAR") only,
// shows the visual at the hit turned to the surface and, once the car stands in the room, the
// distance from the car, in the unavailable material where the spot is nearer than the item's
// MinDistance. A touch that begins outside the UI (the on-screen log "Logger" lets touches
// through) places a copy of the item's template at the hit as the holder's second child, fires
// OnObjectPlaced, and the reticle is finished. A face steeper than the settings'
// MaxPlacementSlopeDegrees (a wall, the side of a piece of furniture) is never an allowed spot: the
// visual shows the unavailable material there. A touch that begins while no surface is in view,
// or on such a face, places nothing and writes a warning saying so.
#pragma once

#include <memory>

#include "cargame/core/game_event.h"
#include "cargame/missions/player_mission.h"
#include "engine/core/vector3.h"
#include "engine/render/camera.h"
#include "engine/ui/widgets.h"

class ARPlacementReticle : public engine::Behaviour<ARPlacementReticle> {
 public:
  static constexpr const char* RAYCAST_LAYER = "ARMeshLiDAR";
  static constexpr float kRayLength = 10.0f;

  std::shared_ptr<PlacedObjectState> placedObject = std::make_shared<PlacedObjectState>();
  // Kept from the mission manager's reticleOffset; placement and display use the hit itself.
  engine::Vector3 offset;
  GameEvent OnObjectPlaced;
  bool objectPlaced = false;
  engine::Ref<engine::Camera> mainCamera;
  engine::Ref<engine::GameObject> customReticle;
  engine::Ref<engine::Text> reticleOverlayText;

  // What the last search found under the view centre, for guidance beside the phone.
  enum class Spot { None, Allowed, TooClose, Steep };
  Spot spot() const { return _spot; }
  // Metres from the car to the visual at the last hit; meaningful once the car is placed.
  float distanceToCar() const { return _distanceToCar; }

  void Awake() override;
  void Update() override;
  // Places the item at `location` (world) when the first active touch began this frame outside
  // the UI.
  void PlaceObject(engine::Vector3 location);

 private:
  // Shows why a touch that began outside the UI placed nothing.
  void WarnOnTouch(const char* why);

  engine::Transient<engine::MaterialPtr> _ownMaterial;  // the visual's own look, kept while no car stands
  engine::Transient<Spot> _spot{Spot::None};
  engine::Transient<float> _distanceToCar{0.0f};
};

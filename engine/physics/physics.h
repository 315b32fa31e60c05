// Physics: the physics world of an Application as static calls, for components and scenes.
// Each call forwards to app.Service<PhysicsWorld>(); see physics_world.h for the contracts.
//   engine::RaycastHit hit;
//   if (engine::Physics::Raycast(app(), origin, Vector3::down(), hit, 100.0f, mask)) height = hit.point.y;
#pragma once

#include <vector>

#include "engine/physics/physics_world.h"

namespace engine {

class Physics {
 public:
  static PhysicsWorld& World(Application& app);

  static bool Raycast(Application& app, Vector3 origin, Vector3 direction,
                      float maxDistance = PhysicsWorld::kMaxRayDistance, LayerMask layerMask = LayerMask::Everything(),
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(Application& app, Vector3 origin, Vector3 direction, RaycastHit& hit,
                      float maxDistance = PhysicsWorld::kMaxRayDistance, LayerMask layerMask = LayerMask::Everything(),
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static std::vector<RaycastHit> RaycastAll(Application& app, Vector3 origin, Vector3 direction,
                                            float maxDistance = PhysicsWorld::kMaxRayDistance,
                                            LayerMask layerMask = LayerMask::Everything(),
                                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  static Vector3 gravity(Application& app);
  static void gravity(Application& app, Vector3 value);
  static void IgnoreLayerCollision(Application& app, int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(Application& app, int layer1, int layer2);
  static void SyncTransforms(Application& app);
};

}  // namespace engine

/*
 * Passes static calls on to the PhysicsWorld of the given application. No state is kept here, so
 * two applications stay separate, and each call looks the world up afresh. The layer calls go one
 * step further, to the world's layer table, and share its rules and exceptions.
 */
#include "engine/physics/physics.h"

#include "engine/scene/application.h"

namespace engine {

PhysicsWorld& Physics::World(Application& app) { return app.Service<PhysicsWorld>(); }

bool Physics::Raycast(Application& app, Vector3 origin, Vector3 direction, float maxDistance, LayerMask layerMask,
                      QueryTriggerInteraction triggers) {
  // The hit details are dropped. This runs the same query as the overload that returns them, so it
  // is no cheaper.
  RaycastHit hit;
  return World(app).Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(Application& app, Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                      LayerMask layerMask, QueryTriggerInteraction triggers) {
  return World(app).Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(Application& app, Vector3 origin, Vector3 direction, float maxDistance,
                                            LayerMask layerMask, QueryTriggerInteraction triggers) {
  return World(app).RaycastAll(origin, direction, maxDistance, layerMask, triggers);
}

Vector3 Physics::gravity(Application& app) { return World(app).gravity(); }
void Physics::gravity(Application& app, Vector3 value) { World(app).gravity(value); }

// Order does not matter, as the table stores the pair both ways. An index outside 0 to 31 throws.
void Physics::IgnoreLayerCollision(Application& app, int layer1, int layer2, bool ignore) {
  World(app).layers().IgnoreLayerCollision(layer1, layer2, ignore);
}

bool Physics::GetIgnoreLayerCollision(Application& app, int layer1, int layer2) {
  return World(app).layers().GetIgnoreLayerCollision(layer1, layer2);
}

void Physics::SyncTransforms(Application& app) { World(app).SyncTransforms(); }

}  // namespace engine

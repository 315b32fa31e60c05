// Ray casts: Bullet's broadphase finds the objects whose bounds the ray crosses; each collider
// is then tested exactly (analytic primitives, the mesh BVH) in its shape frame.
#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_math.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_impl.h"
#include "engine/scene/game_object.h"

namespace engine {

// Gives null when the hit holds no object, as in a hit that was never filled.
Transform* RaycastHit::transform() const {
  GameObject* object = gameObject.get();
  return object != nullptr ? &object->transform() : nullptr;
}

namespace physics_internal {

namespace {

// Gathers the hits of one cast. The broadphase hands over objects by their bounds, in no order of
// distance, so process() never ends the walk early and Test() decides what counts. In nearest mode
// the result is in `best`; with `all` it goes to `hits` and `best` stays empty.
struct RayCollector : btBroadphaseRayCallback {
  Vector3 origin, direction;
  float maxDistance = 0.0f;
  uint32_t mask = 0;
  bool triggers = false, backfaces = false, all = false;
  std::vector<RayFound>* hits = nullptr;
  RayFound best;

  bool process(const btBroadphaseProxy* proxy) override {
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    auto* info = static_cast<const ProxyInfo*>(object->getUserPointer());
    if (info == nullptr) return true;
    const btTransform& t = object->getWorldTransform();
    if (info->collider != nullptr) {
      Test(*info->collider, t);
    } else if (info->body != nullptr && info->body->compound) {
      // A compound child has no Bullet object of its own, so its world frame is the body's
      // transform times the child's. The stored childIndex ties the collider to its slot in the
      // compound.
      for (ColliderEntry* c : info->body->children)
        Test(*c, t * info->body->compound->getChildTransform(c->childIndex));
    }
    return true;
  }

  void Test(ColliderEntry& c, const btTransform& frame) {
    // Layer 8, for example, needs bit 256 in the mask. The shift relies on the sync having
    // replaced out-of-range layers with 0. A null shape marks a collider that could not be built.
    if ((mask & (1u << c.layer)) == 0 || (c.isTrigger && !triggers) || !c.built.shape) return;
    // Deactivated since the last sync: already gone as far as queries are concerned.
    if (!c.component->isActiveAndEnabled()) return;
    // In nearest mode the reach shrinks as hits come in: after one at 4.5, later colliders are
    // tried up to 4.5. With `all`, each gets the full distance.
    float limit = all || best.collider == nullptr ? maxDistance : best.distance;
    RayFound f;
    f.collider = &c;
    if (!RaycastShape(c.built, c.params.kind, frame, origin, direction, limit, backfaces, f.distance, f.normal,
                      f.triangle))
      return;
    // Equal distances go to the smaller serial, the collider registered first, so the answer does
    // not hang on the order in which the broadphase visits objects.
    if (all) {
      hits->push_back(f);
    } else if (best.collider == nullptr || f.distance < best.distance ||
               (f.distance == best.distance && c.serial < best.collider->serial)) {
      best = f;
    }
  }
};

}  // namespace

// Fills `h` from `f`. Refs are reassigned only when their target changes: repeated casts
// against the same collider (a scan over one environment) then cost no reference counting.
void FillHit(RaycastHit& h, const RayFound& f, Vector3 origin, Vector3 direction) {
  h.distance = f.distance;
  // Holds only for a unit direction, since the distance is in world units.
  h.point = origin + direction * f.distance;
  h.normal = f.normal;
  h.triangleIndex = f.triangle;
  Collider* collider = f.collider->component;
  // The owner is also set for triggers and meshes that have their own Bullet object, so their hits
  // name the body too. Static colliders give null.
  Rigidbody* body = f.collider->owner != nullptr ? f.collider->owner->component : nullptr;
  GameObject* object = &collider->gameObject();
  if (h.collider.get() != collider) h.collider = Ref<Collider>(collider);
  if (h.rigidbody.get() != body) h.rigidbody = Ref<Rigidbody>(body);
  if (h.gameObject.get() != object) h.gameObject = Ref<GameObject>(object);
}

bool WorldImpl::CastRay(Vector3 origin, Vector3 direction, float maxDistance, uint32_t mask, bool hitTriggers,
                        bool backfaces, bool all, RayResults& results) {
  if (structureDirty) SyncStructure();
  if (!origin.IsFinite() || !direction.IsFinite() || mask == 0) return false;
  float length = direction.magnitude();
  if (!(length > 1e-6f) || !std::isfinite(length) || !(maxDistance > 0.0f)) return false;
  const Vector3 dir = direction / length;
  maxDistance = std::min(maxDistance, PhysicsWorld::kMaxRayDistance);

  RayCollector rays;
  rays.origin = origin;
  rays.direction = dir;
  rays.maxDistance = maxDistance;
  rays.mask = mask;
  rays.triggers = hitTriggers;
  rays.backfaces = backfaces;
  rays.all = all;
  rays.hits = &results.hits;
  for (int i = 0; i < 3; ++i) {
    float d = dir[i];
    rays.m_rayDirectionInverse[i] = d == 0.0f ? BT_LARGE_FLOAT : 1.0f / d;
    rays.m_signs[i] = rays.m_rayDirectionInverse[i] < 0.0f;
  }
  rays.m_lambda_max = maxDistance;
  // The broadphase's slab test takes a zero direction component's inverse as a large finite
  // number, so a ray lying exactly in a box's upper bounding plane (a camera at x = 0 looking
  // straight ahead, a mesh block ending at x = 0) would miss the box. Its boxes are widened by a
  // hair for the test; every candidate is then tested exactly.
  constexpr float kBroadphaseSlack = 1e-4f;
  broadphase->rayTest(ToBt(origin), ToBt(origin + dir * maxDistance), rays,
                      btVector3(-kBroadphaseSlack, -kBroadphaseSlack, -kBroadphaseSlack),
                      btVector3(kBroadphaseSlack, kBroadphaseSlack, kBroadphaseSlack));
  results.direction = dir;
  results.best = rays.best;
  return all ? !results.hits.empty() : rays.best.collider != nullptr;
}

}  // namespace physics_internal

using physics_internal::RayFound;

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, LayerMask layerMask,
                           QueryTriggerInteraction triggers) {
  // The world-wide setting counts only for UseGlobal; the other modes override it. On a miss `hit`
  // is left as the caller passed it.
  bool hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                     (triggers == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
  physics_internal::RayResults results;
  if (!_impl->CastRay(origin, direction, maxDistance, layerMask, hitTriggers, queriesHitBackfaces, false, results))
    return false;
  physics_internal::FillHit(hit, results.best, origin, results.direction);
  return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                 LayerMask layerMask, QueryTriggerInteraction triggers) {
  bool hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                     (triggers == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
  physics_internal::RayResults results;
  std::vector<RaycastHit> out;
  if (!_impl->CastRay(origin, direction, maxDistance, layerMask, hitTriggers, queriesHitBackfaces, true, results))
    return out;
  // Each collider gives at most one hit, so distance and then serial settle the order fully and
  // repeated casts list ties alike.
  std::sort(results.hits.begin(), results.hits.end(), [](const RayFound& x, const RayFound& y) {
    return x.distance != y.distance ? x.distance < y.distance : x.collider->serial < y.collider->serial;
  });
  out.resize(results.hits.size());
  for (size_t i = 0; i < out.size(); ++i) physics_internal::FillHit(out[i], results.hits[i], origin, results.direction);
  return out;
}

}  // namespace engine

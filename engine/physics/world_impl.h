// The state behind PhysicsWorld: the Bullet world, one entry per registered collider and body,
// and the contact pairs being tracked. Internal to engine/physics.
//
// Entries are kept in registration order (their serial numbers grow), and everything is
// walked in that order so that runs are reproducible. A Bullet collision object's user pointer
// is the ProxyInfo of the entry it stands for: either a body's compound object or one
// standalone collider (static colliders, triggers, mesh colliders).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/quaternion.h"
#include "engine/physics/collider.h"
#include "engine/physics/collider_shapes.h"
#include "engine/physics/raycast_hit.h"

namespace engine {
class Application;
class GameObject;
class PhysicsLayers;
class PhysicsWorld;
class Rigidbody;
}  // namespace engine

namespace engine::physics_internal {

struct BodyEntry;
struct ColliderEntry;

struct ProxyInfo {
  ColliderEntry* collider = nullptr;  // a standalone object: its one collider
  BodyEntry* body = nullptr;          // a body's compound object
  uint64_t ownerSerial = 0;           // the body this object belongs to; 0 for none
  int layer = 0;
  bool trigger = false;
  bool dynamic = false;               // moved by the solver
  bool hasBody = false;               // belongs to a Rigidbody, dynamic or kinematic
};

struct ColliderEntry {
  Collider* component = nullptr;
  uint64_t serial = 0;
  // What the Bullet side was built from; differences found by a sync rebuild it.
  ShapeParams params;
  int layer = 0;
  bool isTrigger = false;
  bool active = false;                          // component active and enabled
  BodyEntry* owner = nullptr;
  bool needsRebuild = true;
  BuiltShape built;                             // shape is null when the collider cannot be built
  std::unique_ptr<btCollisionObject> object;    // standalone colliders only
  bool inWorld = false;
  int childIndex = -1;                          // in the owner's compound
  btTransform frameInBody = btTransform::getIdentity();  // shape frame in the owner object's frame
  Vector3 lastPosition;                         // object pose at the last sync
  Quaternion lastRotation;
  bool poseReported = false;                    // an invalid pose was logged
  ProxyInfo info;

  bool IsCompoundChild() const { return owner != nullptr && object == nullptr && built.shape != nullptr; }
};

struct BodyEntry {
  Rigidbody* component = nullptr;
  uint64_t serial = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  btEmptyShape emptyShape;
  std::vector<ColliderEntry*> children;        // compound children by child index
  btTransform principal = btTransform::getIdentity();  // centre-of-mass frame in the object frame
  btVector3 inertia{0, 0, 0};
  bool kinematic = false;
  bool active = false;        // component active and enabled
  float mass = 1.0f;
  int layer = 0;
  int depth = 0;
  bool inWorld = false;
  bool dirty = true;          // rebuild the compound and re-add
  bool massDirty = false;     // recompute mass properties in place
  Vector3 lastPosition;
  Quaternion lastRotation;
  bool poseReported = false;
  btVector3 preStepVelocity{0, 0, 0};
  ProxyInfo info;
};

struct RayFound {
  ColliderEntry* collider = nullptr;
  float distance = 0.0f;
  Vector3 normal;
  int triangle = -1;
};
struct RayResults {
  Vector3 direction;             // unit direction of the cast
  RayFound best;
  std::vector<RayFound> hits;    // with `all`
};
void FillHit(RaycastHit& hit, const RayFound& found, Vector3 origin, Vector3 direction);

// Colliders by serial, smaller first.
using PairKey = std::pair<uint64_t, uint64_t>;

struct WorldImpl {
  WorldImpl(PhysicsWorld& owner, Application& app, PhysicsLayers& layers);
  ~WorldImpl();

  // --- registration (physics_world.cpp)
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddBody(Rigidbody& b);
  void RemoveBody(Rigidbody& b);
  static ColliderEntry* EntryOf(const Collider& c) { return c._registration.entry; }
  static BodyEntry* EntryOf(const Rigidbody& b);

  // --- sync (world_sync.cpp, world_bodies.cpp)
  void SyncStructure();
  void SyncPoses();
  void RebuildBody(BodyEntry& b);
  void UpdateBodyFrames(BodyEntry& b);
  void ApplyBodySettings(BodyEntry& b, float dt);
  void RemoveFromWorld(BodyEntry& b);
  void RemoveFromWorld(ColliderEntry& c);
  void DestroyBullet(ColliderEntry& c);

  // --- stepping (physics_world.cpp)
  void Step(float dt);
  void ApplyPendingForces(BodyEntry& b);
  void AfterStep(BodyEntry& b);
  void WriteBack();

  // --- contacts (world_contacts.cpp)
  void ProcessContacts();
  void ForgetPairs(uint64_t colliderSerial);

  // --- queries (world_queries.cpp)
  // Casts a ray (any length of direction); the closest hit or, with `all`, every collider's
  // nearest hit unordered. False for a miss and for rays that cannot be cast.
  bool CastRay(Vector3 origin, Vector3 direction, float maxDistance, uint32_t mask, bool hitTriggers,
               bool backfaces, bool all, RayResults& results);

  PhysicsWorld& owner;
  Application& app;
  PhysicsLayers& layers;

  struct Filter : btOverlapFilterCallback {
    WorldImpl* world = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
  } filter;

  std::unique_ptr<btDefaultCollisionConfiguration> configuration;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;

  std::vector<std::unique_ptr<ColliderEntry>> colliders;
  std::vector<std::unique_ptr<BodyEntry>> bodies;
  std::vector<BodyEntry*> writeOrder;  // dynamic bodies, parents before children
  uint64_t nextSerial = 0;
  uint64_t layersVersion = 0;
  bool structureDirty = true;
  float stepSeconds = 0.02f;

  struct PairState {
    bool trigger = false;
  };
  std::map<PairKey, PairState> touching;
};

// Reads an object's world pose; false when it is not usable: non-finite or absurdly far out.
bool ReadPose(const GameObject& object, Vector3& position, Quaternion& rotation);

}  // namespace engine::physics_internal

// The sync before each step: compares every registered collider and body with what was built
// for it in Bullet and rebuilds what differs, then brings poses over from the transforms.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <typeinfo>

#include "engine/physics/bullet_math.h"
#include "engine/physics/physics_layers.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_impl.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"

namespace engine::physics_internal {

namespace {

// The layer an object's colliders use; out-of-range layers count as layer 0.
int SanitisedLayer(const GameObject& o) { return o.layer >= 0 && o.layer < PhysicsLayers::kLayerCount ? o.layer : 0; }

// The nearest registered, active Rigidbody on the collider's object or an ancestor. Rigidbody is
// final, so comparing types finds what a dynamic_cast would, at a fraction of its cost (this runs
// for every collider at every step).
BodyEntry* FindOwner(const Collider& c) {
  static_assert(std::is_final_v<Rigidbody>);
  for (const GameObject* o = &c.gameObject(); o != nullptr; o = o->parent())
    for (const auto& comp : o->components())
      if (typeid(*comp) == typeid(Rigidbody)) {
        const auto& rb = static_cast<const Rigidbody&>(*comp);
        if (BodyEntry* e = WorldImpl::EntryOf(rb); e != nullptr && rb.isActiveAndEnabled()) return e;
      }
  return nullptr;
}

int Depth(const GameObject& o) {
  int d = 0;
  for (const GameObject* p = o.parent(); p != nullptr; p = p->parent()) ++d;
  return d;
}

// Colliders with their own Bullet object: static ones, triggers and meshes.
bool IsStandalone(const ColliderEntry& c) {
  return c.owner == nullptr || c.isTrigger || c.params.kind == Collider::Kind::Mesh;
}

}  // namespace

bool WorldImpl::Filter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
  auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
  auto* a = static_cast<const ProxyInfo*>(o0->getUserPointer());
  auto* b = static_cast<const ProxyInfo*>(o1->getUserPointer());
  if (a == nullptr || b == nullptr) return false;
  if (a->ownerSerial != 0 && a->ownerSerial == b->ownerSerial) return false;  // parts of one body
  if ((world->layers.CollisionMask(a->layer) & (1u << b->layer)) == 0) return false;
  if (a->trigger || b->trigger) return a->hasBody || b->hasBody;
  return a->dynamic || b->dynamic;
}

void WorldImpl::RemoveFromWorld(BodyEntry& b) {
  if (!b.inWorld) return;
  // The component holds the motion while the body is out, and hands it back on re-entry.
  b.component->_state.velocity = FromBt(b.body->getLinearVelocity());
  b.component->_state.angularVelocity = FromBt(b.body->getAngularVelocity());
  world->removeRigidBody(b.body.get());
  b.inWorld = false;
}

void WorldImpl::RemoveFromWorld(ColliderEntry& c) {
  if (!c.inWorld) return;
  world->removeCollisionObject(c.object.get());
  c.inWorld = false;
}

void WorldImpl::DestroyBullet(ColliderEntry& c) {
  RemoveFromWorld(c);
  c.object.reset();
  c.built = BuiltShape{};
  c.childIndex = -1;
}

void WorldImpl::SyncStructure() {
  if (layers.version() != layersVersion) {
    // The filter decides pairs only when they form: re-add everything under the new matrix.
    layersVersion = layers.version();
    for (auto& b : bodies)
      if (b->inWorld) {
        world->removeRigidBody(b->body.get());
        world->addRigidBody(b->body.get(), -1, -1);
      }
    for (auto& c : colliders)
      if (c->inWorld) {
        world->removeCollisionObject(c->object.get());
        world->addCollisionObject(c->object.get(), -1, -1);
      }
  }
  // Bodies: kind and layer changes rebuild the body and re-file its colliders. Activity is
  // polled as well, so a body leaves the world whenever its component is inactive.
  for (auto& b : bodies) {
    const Rigidbody& rb = *b->component;
    int layer = SanitisedLayer(rb.gameObject());
    float mass = std::isfinite(rb.mass) ? std::max(rb.mass, 1e-7f) : 1e-7f;
    bool active = rb.isActiveAndEnabled();
    if (!b->body || rb.isKinematic != b->kinematic || layer != b->layer || active != b->active) {
      b->active = active;
      b->dirty = true;
      for (auto& c : colliders)
        if (c->owner == b.get()) c->needsRebuild = true;
    }
    if (mass != b->mass) b->massDirty = true;
  }
  // Colliders: anything that changed since the last build marks the collider and its bodies.
  std::vector<ColliderEntry*> rebuild;
  for (auto& c : colliders) {
    const Collider& comp = *c->component;
    ShapeParams params = ReadShapeParams(comp);
    int layer = SanitisedLayer(comp.gameObject());
    bool active = comp.isActiveAndEnabled();
    BodyEntry* owner = active ? FindOwner(comp) : nullptr;
    if (!c->needsRebuild && params == c->params && layer == c->layer && comp.isTrigger == c->isTrigger &&
        owner == c->owner && active == c->active)
      continue;
    if (c->owner != nullptr) c->owner->dirty = true;
    if (owner != nullptr) owner->dirty = true;
    c->params = params;
    c->layer = layer;
    c->isTrigger = comp.isTrigger;
    c->active = active;
    c->owner = owner;
    rebuild.push_back(c.get());
  }
  // Take everything affected out of Bullet before any shape is destroyed.
  for (auto& b : bodies)
    if (b->dirty) RemoveFromWorld(*b);
  for (ColliderEntry* c : rebuild) RemoveFromWorld(*c);
  for (ColliderEntry* c : rebuild) {
    DestroyBullet(*c);
    c->needsRebuild = false;
    c->poseReported = false;
    if (!c->active) continue;
    c->built = BuildShape(c->params, *c->component);
    if (!c->built.shape) continue;
    if (c->owner != nullptr && !c->isTrigger && c->params.kind == Collider::Kind::Mesh &&
        !c->owner->component->isKinematic)
      app.log().Warning("MeshCollider on '" + c->component->gameObject().name +
                        "' cannot shape the dynamic Rigidbody of '" + c->owner->component->gameObject().name +
                        "'; it only follows its object");
    if (!IsStandalone(*c)) continue;
    c->object = std::make_unique<btCollisionObject>();
    c->object->setCollisionShape(c->built.shape.get());
    c->object->setUserPointer(&c->info);
    int flags = c->owner != nullptr ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c->object->setCollisionFlags(flags);
    // Static geometry sleeps like Bullet's static bodies; triggers and moving parts stay awake
    // so their pairs are always evaluated.
    if (c->owner == nullptr && !c->isTrigger) c->object->setActivationState(ISLAND_SLEEPING);
    else c->object->forceActivationState(DISABLE_DEACTIVATION);
    c->info = ProxyInfo{};
    c->info.collider = c;
    c->info.ownerSerial = c->owner != nullptr ? c->owner->serial : 0;
    c->info.layer = c->layer;
    c->info.trigger = c->isTrigger;
    c->info.hasBody = c->owner != nullptr;
    c->info.dynamic = false;
  }
  bool bodiesChanged = false;
  for (auto& b : bodies) {
    if (b->dirty) {
      RebuildBody(*b);
      bodiesChanged = true;
    } else if (b->massDirty) {
      UpdateBodyFrames(*b);
    }
  }
  if (bodiesChanged || writeOrder.size() != bodies.size()) {
    writeOrder.clear();
    for (auto& b : bodies) {
      b->depth = Depth(b->component->gameObject());
      writeOrder.push_back(b.get());
    }
    std::stable_sort(writeOrder.begin(), writeOrder.end(),
                     [](const BodyEntry* x, const BodyEntry* y) { return x->depth < y->depth; });
  }
  structureDirty = false;
  // Standalone colliders built above enter the world at their current poses.
  for (ColliderEntry* c : rebuild)
    if (c->object && !c->inWorld) {
      Vector3 p;
      Quaternion q;
      if (!ReadPose(c->component->gameObject(), p, q)) continue;  // SyncPoses reports it
      c->object->setWorldTransform(MakeTransform(p, q) * c->built.frame);
      c->object->setInterpolationWorldTransform(c->object->getWorldTransform());
      world->addCollisionObject(c->object.get(), -1, -1);
      c->inWorld = true;
      c->lastPosition = p;
      c->lastRotation = q;
    }
}

void WorldImpl::SyncPoses() {
  for (auto& b : bodies) {
    if (!b->body || !b->active) continue;
    Vector3 p;
    Quaternion q;
    if (!ReadPose(b->component->gameObject(), p, q)) {
      if (!b->poseReported)
        app.log().Error("Physics: '" + b->component->gameObject().name +
                        "' has a non-finite or far-out pose; its body is left out until the pose is valid");
      b->poseReported = true;
      RemoveFromWorld(*b);
      continue;
    }
    if (!b->inWorld) {
      b->poseReported = false;
      RebuildBody(*b);
      continue;
    }
    if (p != b->lastPosition || q != b->lastRotation) {
      btTransform t = MakeTransform(p, q) * b->principal;
      b->body->setWorldTransform(t);
      // Kinematic bodies keep their previous pose as the interpolation start: Bullet derives
      // their velocity from the move. A dynamic body moved by hand is teleported.
      if (!b->kinematic) {
        b->body->setInterpolationWorldTransform(t);
        b->body->activate(true);
      }
      world->updateSingleAabb(b->body.get());
      b->lastPosition = p;
      b->lastRotation = q;
    }
    // Children that moved relative to the body reshape it.
    for (ColliderEntry* c : b->children) {
      Vector3 cp;
      Quaternion cq;
      ReadPose(c->component->gameObject(), cp, cq);
      btTransform frame = MakeTransform(p, q).inverseTimes(MakeTransform(cp, cq) * c->built.frame);
      if (!(frame.getOrigin() - c->frameInBody.getOrigin()).fuzzyZero() ||
          frame.getRotation().angleShortestPath(c->frameInBody.getRotation()) > 1e-5f) {
        UpdateBodyFrames(*b);
        break;
      }
    }
  }
  for (auto& c : colliders) {
    if (!c->object) continue;
    Vector3 p;
    Quaternion q;
    if (!ReadPose(c->component->gameObject(), p, q)) {
      if (!c->poseReported)
        app.log().Error("Physics: '" + c->component->gameObject().name +
                        "' has a non-finite or far-out pose; its collider is left out until the pose is valid");
      c->poseReported = true;
      RemoveFromWorld(*c);
      continue;
    }
    float friction = c->component->friction, bounce = c->component->bounciness;
    c->object->setFriction(std::sqrt(std::isfinite(friction) ? std::max(friction, 0.0f) : 0.0f));
    c->object->setRestitution(std::sqrt(std::isfinite(bounce) ? std::clamp(bounce, 0.0f, 1.0f) : 0.0f));
    bool moved = p != c->lastPosition || q != c->lastRotation;
    if (!moved && c->inWorld) continue;
    c->object->setWorldTransform(MakeTransform(p, q) * c->built.frame);
    if (!c->inWorld) {
      c->object->setInterpolationWorldTransform(c->object->getWorldTransform());
      world->addCollisionObject(c->object.get(), -1, -1);
      c->inWorld = true;
      c->poseReported = false;
    }
    world->updateSingleAabb(c->object.get());
    c->lastPosition = p;
    c->lastRotation = q;
  }
}

}  // namespace engine::physics_internal

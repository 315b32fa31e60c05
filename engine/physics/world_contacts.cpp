// Contact tracking after each step: which collider pairs touch, which of them began touching in
// this step, and the delivery of their enter notifications.
//
// A pair starts touching when Bullet reports a contact point at most kTouchDistance apart, and
// stays touching as long as Bullet keeps any contact point for it (up to its breaking
// threshold, a few centimetres), so a resting contact that jitters around zero separation does
// not fire again.
#include <algorithm>
#include <string>

#include "engine/physics/bullet_math.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_impl.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"

namespace engine::physics_internal {

namespace {

// Tested only when a pair is not yet touching: a new pair whose nearest point is 0.01 m apart is
// not recorded, while a pair already touching survives that same gap.
constexpr float kTouchDistance = 0.001f;

// One contact point, reordered so that A is the collider with the smaller serial, whichever way
// round Bullet held the two bodies.
struct Sample {
  btVector3 onA, onB;
  btVector3 normalTowardsA;
  float distance;
  float impulse;
};

struct Candidate {
  ColliderEntry* a = nullptr;  // the smaller serial
  ColliderEntry* b = nullptr;
  float minDistance = 1e30f;
  std::vector<Sample> samples;
};

// Maps one side of a contact point to its collider. A compound body needs the child index; an
// index out of range is accepted only when the body has a single child, since nothing else could
// be meant. The caller drops points that give nullptr.
ColliderEntry* Resolve(const ProxyInfo* info, int childIndex) {
  if (info == nullptr) return nullptr;
  if (info->collider != nullptr) return info->collider;
  if (info->body == nullptr) return nullptr;
  const auto& kids = info->body->children;
  if (childIndex >= 0 && static_cast<size_t>(childIndex) < kids.size()) return kids[static_cast<size_t>(childIndex)];
  return kids.size() == 1 ? kids[0] : nullptr;
}

struct Side {
  Ref<Collider> collider;
  Ref<Rigidbody> body;
  Collision collision;  // describes the other side
};

// Holds Refs and finished Collision data, not entry pointers, so it stays usable when a listener
// destroys one of the colliders.
struct Event {
  bool trigger = false;
  Side a, b;
};

// By now the solver has changed the velocities, so the impact speed has to come from the value
// saved before the step. Colliders without a body, or on a kinematic one, count as at rest.
Vector3 PreStepVelocity(const ColliderEntry& c) {
  return c.owner != nullptr && !c.owner->kinematic ? FromBt(c.owner->preStepVelocity) : Vector3::zero();
}

Collision Describe(const Candidate& cand, bool forA) {
  const ColliderEntry& self = forA ? *cand.a : *cand.b;
  const ColliderEntry& other = forA ? *cand.b : *cand.a;
  Collision col;
  col.collider = Ref<Collider>(other.component);
  col.gameObject = Ref<GameObject>(&other.component->gameObject());
  col.rigidbody = Ref<Rigidbody>(other.owner != nullptr ? other.owner->component : nullptr);
  // The other side as seen from self: with self moving at 3 m/s along +x into a static collider,
  // this is (-3, 0, 0).
  col.relativeVelocity = PreStepVelocity(other) - PreStepVelocity(self);
  btVector3 impulse(0, 0, 0);
  for (const Sample& s : cand.samples) {
    // Each side gets normals pointing towards itself, so the summed impulse is the push it
    // received: two points of 2 and 3 N·s give 5 along a shared normal for A and -5 for B.
    btVector3 n = forA ? s.normalTowardsA : -s.normalTowardsA;
    impulse += n * s.impulse;
    ContactPoint p;
    p.point = FromBt((s.onA + s.onB) * 0.5f);
    p.normal = FromBt(n);
    p.separation = s.distance;
    p.thisCollider = Ref<Collider>(self.component);
    p.otherCollider = Ref<Collider>(other.component);
    col.contacts.push_back(std::move(p));
  }
  col.impulse = FromBt(impulse);
  return col;
}

// False when the object or one of its ancestors is being destroyed.
bool Alive(const GameObject& o) {
  for (const GameObject* p = &o; p != nullptr; p = p->parent())
    if (p->destroyRequested()) return false;
  return true;
}

// The objects a collider's notifications go to: its own and, when different, its body's.
std::vector<Ref<GameObject>> Recipients(Collider& c, Rigidbody* body) {
  std::vector<Ref<GameObject>> out;
  out.reserve(2);
  out.emplace_back(&c.gameObject());
  // A collider on the body's own object lists that object once; otherwise its listeners would be
  // called twice.
  if (body != nullptr && &body->gameObject() != &c.gameObject()) out.emplace_back(&body->gameObject());
  return out;
}

template <typename Fn>
void ForEachListener(const std::vector<Ref<GameObject>>& objects, Fn&& fn) {
  for (const auto& objectRef : objects) {
    GameObject* object = objectRef.get();
    if (object == nullptr || !Alive(*object)) continue;
    // Copied before any call, because a listener may add or remove components and so upset a walk
    // over the live list.
    std::vector<Ref<Component>> listeners;
    for (const auto& comp : object->components()) listeners.emplace_back(comp.get());
    for (const auto& ref : listeners) {
      Component* comp = ref.get();
      // Checked right before each call, so a component disabled or destroyed by an earlier
      // listener is skipped.
      if (comp == nullptr || comp->destroyRequested() || !comp->isActiveAndEnabled()) continue;
      fn(*comp);
    }
  }
}

}  // namespace

// A forgotten pair that still touches counts as new in the next ProcessContacts and is notified
// again.
void WorldImpl::ForgetPairs(uint64_t serial) {
  for (auto it = touching.begin(); it != touching.end();)
    it = it->first.first == serial || it->first.second == serial ? touching.erase(it) : std::next(it);
}

void WorldImpl::ProcessContacts() {
  std::map<PairKey, Candidate> found;
  const int manifolds = dispatcher->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    // A manifold can exist without points while only the bounds overlap; that is not contact.
    if (points == 0) continue;
    auto* info0 = static_cast<const ProxyInfo*>(m->getBody0()->getUserPointer());
    auto* info1 = static_cast<const ProxyInfo*>(m->getBody1()->getUserPointer());
    for (int j = 0; j < points; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      ColliderEntry* c0 = Resolve(info0, pt.m_index0);
      ColliderEntry* c1 = Resolve(info1, pt.m_index1);
      if (c0 == nullptr || c1 == nullptr || c0 == c1) continue;
      // Serials 7 and 3 become key {3, 7} with a = 3, so a pair has one key in every step
      // regardless of Bullet's body order.
      bool swap = c0->serial > c1->serial;
      Candidate& cand = found[swap ? PairKey{c1->serial, c0->serial} : PairKey{c0->serial, c1->serial}];
      cand.a = swap ? c1 : c0;
      cand.b = swap ? c0 : c1;
      cand.minDistance = std::min(cand.minDistance, static_cast<float>(pt.getDistance()));
      // Bullet's normal points from body 1 towards body 0.
      Sample s{swap ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA(),
               swap ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB(),
               swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB, pt.getDistance(), pt.getAppliedImpulse()};
      cand.samples.push_back(s);
    }
  }
  // Only pairs without any point left are dropped, whatever the distance of the rest; they can
  // then enter again later.
  for (auto it = touching.begin(); it != touching.end();)
    it = found.count(it->first) == 0 ? touching.erase(it) : std::next(it);

  // Events are completed before the first listener runs, since the candidates hold raw entry
  // pointers that a listener could invalidate. The map's key order also makes delivery repeatable:
  // {1, 5} comes before {2, 3}.
  std::vector<Event> events;
  for (const auto& [key, cand] : found) {
    if (touching.count(key) != 0 || cand.minDistance > kTouchDistance) continue;
    bool trigger = cand.a->isTrigger || cand.b->isTrigger;
    touching[key] = PairState{trigger};
    Event e;
    e.trigger = trigger;
    e.a.collider = Ref<Collider>(cand.a->component);
    e.b.collider = Ref<Collider>(cand.b->component);
    e.a.body = Ref<Rigidbody>(cand.a->owner != nullptr ? cand.a->owner->component : nullptr);
    e.b.body = Ref<Rigidbody>(cand.b->owner != nullptr ? cand.b->owner->component : nullptr);
    if (!trigger) {
      e.a.collision = Describe(cand, true);
      e.b.collision = Describe(cand, false);
    }
    events.push_back(std::move(e));
  }

  // Listeners may destroy, disable or create anything: every target is re-checked through its Ref.
  for (Event& e : events) {
    for (int side = 0; side < 2; ++side) {
      Side& self = side == 0 ? e.a : e.b;
      Side& other = side == 0 ? e.b : e.a;
      Collider* selfCollider = self.collider.get();
      // Repeated for the second side, as listeners of the first may have destroyed either
      // collider.
      if (selfCollider == nullptr || other.collider.get() == nullptr) continue;
      auto recipients = Recipients(*selfCollider, self.body.get());
      if (e.trigger) {
        ForEachListener(recipients, [&](Component& comp) {
          // Looked up again for each listener, because the previous one may have destroyed the
          // other collider.
          if (Collider* otherCollider = other.collider.get())
            app.Guard("OnTriggerEnter", [&] { comp.OnTriggerEnter(*otherCollider); });
        });
      } else {
        ForEachListener(recipients, [&](Component& comp) {
          app.Guard("OnCollisionEnter", [&] { comp.OnCollisionEnter(self.collision); });
        });
      }
    }
  }
}

}  // namespace engine::physics_internal

/*
 * Computes world-space values on demand by walking up the parent chain; only local values are
 * stored, so nothing needs invalidating when an ancestor moves. The hierarchy itself lives in the
 * GameObjects, as a parent pointer and an owning child vector, which SetParent edits together with
 * the scene's root list. The world setters convert through the parent's pose and write the local
 * fields.
 */
#include "engine/scene/transform.h"

#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace engine {

Transform* Transform::parent() const { return _owner->_parent ? &_owner->_parent->transform() : nullptr; }

size_t Transform::childCount() const { return _owner->_children.size(); }

Transform* Transform::GetChild(size_t index) const {
  return index < _owner->_children.size() ? &_owner->_children[index]->transform() : nullptr;
}

namespace {
void SetSceneRecursive(GameObject& o, Scene* scene, void (*apply)(GameObject&, Scene*)) {
  apply(o, scene);
  for (const auto& c : o.children()) SetSceneRecursive(*c, scene, apply);
}
}  // namespace

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  GameObject* self = _owner;
  GameObject* target = newParent ? &newParent->gameObject() : nullptr;
  if (target == self->_parent) return;
  // The walk starts at the target itself, so parenting an object to itself is refused as well as
  // parenting it to a descendant.
  for (GameObject* p = target; p != nullptr; p = p->_parent)
    if (p == self) return;  // would make a cycle
  // Read before the links change, because these getters go through the current parent.
  Vector3 worldPos = position();
  Quaternion worldRot = rotation();
  Vector3 worldScale = lossyScale();
  const bool wasActive = self->activeInHierarchy();

  std::unique_ptr<GameObject> owned;
  if (self->_parent != nullptr) {
    auto& siblings = self->_parent->_children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
      if (it->get() == self) {
        // Ownership leaves the slot before the erase, which would otherwise destroy the object.
        owned = std::move(*it);
        siblings.erase(it);
        break;
      }
  } else if (self->_scene != nullptr) {
    owned = self->_scene->Detach(self);
  }
  if (!owned) return;
  self->_parent = target;
  Scene* newScene = target ? target->_scene : self->_scene;
  if (target != nullptr) {
    target->_children.push_back(std::move(owned));
  } else {
    newScene->AdoptRoot(std::move(owned));
  }
  if (newScene != self->_scene)
    SetSceneRecursive(*self, newScene, [](GameObject& o, Scene* s) { o._scene = s; });
  if (newScene != nullptr) newScene->app().TreeChanged();

  if (worldPositionStays) {
    position(worldPos);
    rotation(worldRot);
    Vector3 parentScale = target ? target->transform().lossyScale() : Vector3::one();
    // World scale 6 under a parent scale of 2 gives local 3; on an axis where the parent scale is
    // 0 the world value is kept, avoiding a division by zero.
    auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : a; };
    _localScale = {safeDiv(worldScale.x, parentScale.x), safeDiv(worldScale.y, parentScale.y),
                   safeDiv(worldScale.z, parentScale.z)};
  }
  // Moving under an inactive parent disables the subtree; moving out of one enables it.
  const bool nowActive = self->activeInHierarchy();
  if (wasActive != nowActive && newScene != nullptr && !newScene->building())
    newScene->app().ActivationChanged(*self, nowActive);
}

Vector3 Transform::position() const {
  Transform* p = parent();
  return p ? p->localToWorldMatrix().MultiplyPoint3x4(_localPosition) : _localPosition;
}

void Transform::position(Vector3 world) {
  Transform* p = parent();
  _localPosition = p ? p->worldToLocalMatrix().MultiplyPoint3x4(world) : world;
}

Quaternion Transform::rotation() const {
  Transform* p = parent();
  return p ? p->rotation() * _localRotation : _localRotation;
}

void Transform::rotation(Quaternion world) {
  Transform* p = parent();
  // Solves parent * local = world for local, so the inverse has to stand on the left.
  _localRotation = Quaternion::Normalize(p ? Quaternion::Inverse(p->rotation()) * world : world);
}

Vector3 Transform::lossyScale() const {
  Transform* p = parent();
  // Multiplied per axis without regard to rotation, so under a rotated, unevenly scaled parent
  // this only approximates the true world scale.
  return p ? Vector3::Scale(p->lossyScale(), _localScale) : _localScale;
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::TRS(_localPosition, _localRotation, _localScale);
  Transform* p = parent();
  return p ? p->localToWorldMatrix() * local : local;
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
  Vector3 dir = target - position();
  // This is a squared length: within about 1e-6 units there is no usable direction, and the
  // rotation stays as it was.
  if (dir.sqrMagnitude() < 1e-12f) return;
  rotation(Quaternion::LookRotation(dir, worldUp));
}

}  // namespace engine

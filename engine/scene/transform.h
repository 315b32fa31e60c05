// Position, rotation and scale of a GameObject relative to its parent, with world-space views.
// Owned by its GameObject; reach it through GameObject::transform().
#pragma once

#include <vector>

#include "engine/core/matrix4x4.h"

namespace engine {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : _owner(&owner) {}

  GameObject& gameObject() const { return *_owner; }
  Transform* parent() const;
  // Re-parents keeping the world pose when `worldPositionStays`, else keeping the local values.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  size_t childCount() const;
  Transform* GetChild(size_t index) const;

  Vector3 localPosition() const { return _localPosition; }
  Quaternion localRotation() const { return _localRotation; }
  Vector3 localScale() const { return _localScale; }
  void localPosition(Vector3 v) { _localPosition = v; }
  void localRotation(Quaternion q) { _localRotation = Quaternion::Normalize(q); }
  void localScale(Vector3 v) { _localScale = v; }
  Vector3 localEulerAngles() const { return _localRotation.eulerAngles(); }
  void localEulerAngles(Vector3 e) { _localRotation = Quaternion::Euler(e); }

  Vector3 position() const;
  void position(Vector3 world);
  Quaternion rotation() const;
  void rotation(Quaternion world);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void eulerAngles(Vector3 e) { rotation(Quaternion::Euler(e)); }
  Vector3 lossyScale() const;
  void SetPositionAndRotation(Vector3 p, Quaternion q) {
    position(p);
    rotation(q);
  }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  void forward(Vector3 dir) { rotation(Quaternion::LookRotation(dir)); }

  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }

  // Turns the forward axis towards `target`, keeping up as close to `worldUp` as possible.
  void LookAt(Vector3 target, Vector3 worldUp = Vector3::up());
  void Translate(Vector3 delta) { position(position() + delta); }
  void Rotate(Vector3 eulerDegrees) { localRotation(_localRotation * Quaternion::Euler(eulerDegrees)); }

 private:
  GameObject* _owner;
  Vector3 _localPosition{};
  Quaternion _localRotation{};
  Vector3 _localScale{1, 1, 1};
};

}  // namespace engine

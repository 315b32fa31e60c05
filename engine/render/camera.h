// Camera: renders the scene from its object's pose, looking down the object's forward axis (+z)
// with y up. Screen points are pixels with the origin at the bottom-left corner (as touches
// report them); viewport points are the same in [0, 1]; the z of a screen or viewport point is
// the distance in world units along the camera's forward axis.
//
// The main camera of an Application is the first active, enabled camera whose object is tagged
// "MainCamera", or else the first active, enabled camera. A camera's pixel size is its target
// size when one is set (targetWidth and targetHeight above 0), otherwise the device's screen.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/matrix4x4.h"
#include "engine/core/ray.h"
#include "engine/render/render_view.h"
#include "engine/scene/component.h"

namespace engine {

class Camera : public Behaviour<Camera> {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.1f;
  float farClipPlane = 1000.0f;
  // Objects are drawn when bit `layer` of the mask is set.
  uint32_t cullingMask = 0xFFFFFFFFu;
  int targetWidth = 0;
  int targetHeight = 0;

  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  Matrix4x4 cameraToWorldMatrix() const;
  Matrix4x4 worldToCameraMatrix() const { return cameraToWorldMatrix().inverse(); }
  // The perspective of fieldOfView, aspect and clip planes, unless one was set explicitly (as a
  // simulated phone camera does for its intrinsics).
  Matrix4x4 projectionMatrix() const;
  void projectionMatrix(const Matrix4x4& projection) { _customProjection = projection; }
  void ResetProjectionMatrix() { _customProjection.reset(); }
  RenderView view() const;

  // Rays start on the near plane.
  Ray ScreenPointToRay(Vector3 screenPoint) const;
  Ray ScreenPointToRay(Vector2 screenPoint) const { return ScreenPointToRay(Vector3{screenPoint.x, screenPoint.y, 0}); }
  Ray ViewportPointToRay(Vector3 viewportPoint) const;
  Vector3 ViewportToWorldPoint(Vector3 viewportPoint) const;
  Vector3 ScreenToWorldPoint(Vector3 screenPoint) const;
  // A point behind the camera gives a negative z (and mirrored x, y).
  Vector3 WorldToViewportPoint(Vector3 worldPoint) const;
  Vector3 WorldToScreenPoint(Vector3 worldPoint) const;

  static Camera* main();  // of Application::Current(); nullptr without one
  static Camera* main(Application& app);

 private:
  // Near- and far-plane points of a viewport position, in view space.
  void Unproject(float vx, float vy, Vector3& nearPoint, Vector3& farPoint) const;

  std::optional<Matrix4x4> _customProjection;
};

}  // namespace engine

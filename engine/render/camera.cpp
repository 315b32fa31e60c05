/*
 * Converts points between pixels, viewport coordinates running from 0 to 1, and the world, and
 * picks the main camera. Screen functions only scale by the pixel size and leave the rest to their
 * viewport counterparts. Going outwards, a viewport point is unprojected to the near and far
 * planes in camera space and then moved by the camera's pose; going inwards, the view and
 * projection matrices are applied in turn. The z of a converted point is depth in camera space,
 * not a clip depth.
 */
#include "engine/render/camera.h"

#include "engine/scene/application.h"
#include "engine/scene/game_object.h"

namespace engine {

// The target size counts only if both dimensions are positive. pixelHeight makes the same test, so
// width and height never come from different sources.
int Camera::pixelWidth() const {
  if (targetWidth > 0 && targetHeight > 0) return targetWidth;
  return app().input().screen().width;
}

int Camera::pixelHeight() const {
  if (targetWidth > 0 && targetHeight > 0) return targetHeight;
  return app().input().screen().height;
}

// A height of zero yields 1 to avoid dividing by it; 1920 by 1080 gives about 1.78.
float Camera::aspect() const {
  int h = pixelHeight();
  return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 1.0f;
}

// Unit scale is passed on purpose: the object's own scale must not stretch the view or the rays.
Matrix4x4 Camera::cameraToWorldMatrix() const {
  return Matrix4x4::TRS(transform().position(), transform().rotation(), Vector3::one());
}

// A custom matrix replaces the field of view, aspect and clip planes altogether.
Matrix4x4 Camera::projectionMatrix() const {
  if (_customProjection) return *_customProjection;
  return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

RenderView Camera::view() const {
  RenderView v;
  v.worldToCamera = worldToCameraMatrix();
  v.projection = projectionMatrix();
  v.position = transform().position();
  return v;
}

void Camera::Unproject(float vx, float vy, Vector3& nearPoint, Vector3& farPoint) const {
  Matrix4x4 inverse = projectionMatrix().inverse();
  // Maps 0..1 to -1..1, so 0.5 becomes 0, the centre; clip depths -1 and 1 are the near and far
  // planes.
  float nx = 2.0f * vx - 1.0f, ny = 2.0f * vy - 1.0f;
  nearPoint = inverse.MultiplyPoint({nx, ny, -1.0f});
  farPoint = inverse.MultiplyPoint({nx, ny, 1.0f});
}

Ray Camera::ViewportPointToRay(Vector3 viewportPoint) const {
  Vector3 n, f;
  Unproject(viewportPoint.x, viewportPoint.y, n, f);
  Matrix4x4 pose = cameraToWorldMatrix();
  // The origin lies on the near plane. The direction goes through MultiplyVector so that the
  // camera's position is not added to it.
  return Ray(pose.MultiplyPoint3x4(n), pose.MultiplyVector(f - n));
}

Ray Camera::ScreenPointToRay(Vector3 screenPoint) const {
  return ViewportPointToRay(
      {screenPoint.x / static_cast<float>(pixelWidth()), screenPoint.y / static_cast<float>(pixelHeight()), 0.0f});
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewportPoint) const {
  Vector3 n, f;
  Unproject(viewportPoint.x, viewportPoint.y, n, f);
  float span = f.z - n.z;
  // Finds where the line reaches the wanted depth: with planes at 1 and 101, depth 51 gives t =
  // 0.5. Equal depths fall back to the near point.
  float t = span != 0.0f ? (viewportPoint.z - n.z) / span : 0.0f;
  return cameraToWorldMatrix().MultiplyPoint3x4(n + (f - n) * t);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screenPoint) const {
  return ViewportToWorldPoint({screenPoint.x / static_cast<float>(pixelWidth()),
                               screenPoint.y / static_cast<float>(pixelHeight()), screenPoint.z});
}

Vector3 Camera::WorldToViewportPoint(Vector3 worldPoint) const {
  Vector3 viewPoint = worldToCameraMatrix().MultiplyPoint3x4(worldPoint);
  Vector4 clip = projectionMatrix() * Vector4(viewPoint, 1.0f);
  // With w at zero the perspective divide has no result, so the viewport centre is returned with
  // the true depth.
  if (clip.w == 0.0f) return {0.5f, 0.5f, viewPoint.z};
  return {(clip.x / clip.w + 1.0f) * 0.5f, (clip.y / clip.w + 1.0f) * 0.5f, viewPoint.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 worldPoint) const {
  Vector3 v = WorldToViewportPoint(worldPoint);
  return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Camera* Camera::main() {
  Application* app = Application::Current();
  return app != nullptr ? main(*app) : nullptr;
}

// The first active camera tagged MainCamera wins; otherwise the first active one is used, or null
// if there is none.
Camera* Camera::main(Application& app) {
  Camera* first = nullptr;
  for (Camera* c : app.ActiveComponents<Camera>()) {
    if (!c->isActiveAndEnabled()) continue;
    if (c->gameObject().CompareTag("MainCamera")) return c;
    if (first == nullptr) first = c;
  }
  return first;
}

}  // namespace engine

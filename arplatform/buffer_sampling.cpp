#include "arplatform/buffer_sampling.h"

namespace arplatform::detail {

using engine::Matrix4x4;
using engine::Vector2;
using engine::Vector3;

Matrix4x4 SamplerTransform(const ARCamera& current, const sim::SensorImage& image, const Matrix4x4& bufferCamera) {
  // Where three screen points of the current view fall in the buffer's view, assuming a pure
  // rotation between the two; the affine map through them.
  const Matrix4x4 currentToBuffer = bufferCamera.inverse() * current.transform();
  const Vector2 points[3] = {{0.5f, 0.5f}, {1.0f, 0.5f}, {0.5f, 1.0f}};
  Vector2 mapped[3];
  for (int i = 0; i < 3; ++i) {
    Vector3 d = currentToBuffer.MultiplyVector(current.ViewportDirection(points[i]));
    if (d.z < 1e-3f) return sim::DeviceCamera::ScreenToSensorMatrix(image.orientation);
    Vector2 screen = sim::DeviceCamera::ProjectToScreen(image.intrinsics, image.orientation, d);
    mapped[i] = sim::DeviceCamera::ScreenToSensor(screen, image.orientation);
  }
  Vector2 du = (mapped[1] - mapped[0]) * 2.0f, dv = (mapped[2] - mapped[0]) * 2.0f;
  Vector2 t = mapped[0] - du * 0.5f - dv * 0.5f;
  Matrix4x4 m = Matrix4x4::identity();
  m(0, 0) = du.x, m(1, 0) = du.y;
  m(0, 1) = dv.x, m(1, 1) = dv.y;
  m(0, 3) = t.x, m(1, 3) = t.y;
  return m;
}

}  // namespace arplatform::detail

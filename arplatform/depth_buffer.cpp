/*
 * Answers lookups on one shared sensor image: depths come back as stored, while normals and
 * unprojected points are brought into session space with the transforms kept at construction.
 */
#include "arplatform/depth_buffer.h"

namespace arplatform {

using engine::Vector3;

DepthBuffer::DepthBuffer(std::shared_ptr<const sim::SensorImage> image, const engine::Matrix4x4& cameraTransform,
                         const engine::Matrix4x4& worldToSession)
    : _image(std::move(image)), _cameraTransform(cameraTransform), _worldToSessionRotation(worldToSession.rotation()) {}

float DepthBuffer::GetDepth(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0.0f;
  return _image->depth[_image->Index(x, y)];
}

Vector3 DepthBuffer::GetNormal(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return Vector3::zero();
  // A normal is a direction, so it takes just the rotation of worldToSession.
  return _worldToSessionRotation * _image->normals[_image->Index(x, y)];
}

Vector3 DepthBuffer::Unproject(engine::Vector2 uv, float depth) const {
  Vector3 d = sim::DeviceCamera::SensorDirection(_image->intrinsics, _image->orientation, uv);
  // Depth runs along the forward axis, not along the ray, so d is scaled as it comes, without
  // normalising.
  return _cameraTransform.MultiplyPoint3x4(d * depth);
}

}  // namespace arplatform

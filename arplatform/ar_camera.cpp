/*
 * Derives viewport projections from one frame's camera model and stores that frame's state.
 */
#include "arplatform/ar_camera.h"

#include <algorithm>

namespace arplatform {

engine::Matrix4x4 ARCamera::ProjectionMatrix(int viewportWidth, int viewportHeight, float nearZ, float farZ) const {
  // A copy takes the viewport size, so the frame's own model keeps its screen.
  sim::DeviceCamera view = _model;
  view.SetScreen(std::max(1, viewportWidth), std::max(1, viewportHeight), _model.orientation());
  return view.ProjectionMatrix(nearZ, farZ);
}

void ARCamera::Set(const engine::Matrix4x4& transform, TrackingState state, const sim::DeviceCamera& model) {
  _transform = transform;
  _trackingState = state;
  _model = model;
  _model.SensorSize(1920, _imageWidth, _imageHeight);
}

}  // namespace arplatform

// ARCamera: the device camera as one frame saw it: its pose in session space (x right, y up of
// the screen, looking down +z), its tracking state and its projection. Part of an ARFrame.
#pragma once

#include "arplatform/ar_enums.h"
#include "arplatform/sim/device_camera.h"
#include "engine/core/matrix4x4.h"

namespace arplatform {

class ARCamera {
 public:
  const engine::Matrix4x4& transform() const { return _transform; }
  engine::Matrix4x4 viewMatrix() const { return _transform.inverse(); }
  TrackingState trackingState() const { return _trackingState; }
  // Intrinsics of the camera image (1920 pixels along the long side, sensor orientation).
  sim::CameraIntrinsics intrinsics() const { return _model.SensorIntrinsics(_imageWidth, _imageHeight); }
  // The vertical field of view and projection that make virtual content line up with the camera
  // image on a viewport of the given size.
  float verticalFieldOfViewDegrees() const { return _model.verticalFovDegrees(); }
  engine::Matrix4x4 ProjectionMatrix(int viewportWidth, int viewportHeight, float nearZ, float farZ) const;
  // The camera-space direction (z = 1) through a normalised viewport point.
  engine::Vector3 ViewportDirection(engine::Vector2 uv) const { return _model.ScreenDirection(uv); }
  const sim::DeviceCamera& model() const { return _model; }

  // --- set by the session ---
  void Set(const engine::Matrix4x4& transform, TrackingState state, const sim::DeviceCamera& model);

 private:
  engine::Matrix4x4 _transform = engine::Matrix4x4::identity();
  TrackingState _trackingState = TrackingState::NotAvailable;
  sim::DeviceCamera _model;
  int _imageWidth = 1920;
  int _imageHeight = 1080;
};

}  // namespace arplatform

// DeviceCamera: the phone camera model of a simulated device. The camera looks down its +z axis
// with x to the right and y up of the screen (the screen-aligned camera whose pose the camera rig
// gives). Its field of view across the screen's long side is `longSideFovDegrees`; across the
// short side it follows the screen's aspect, so the picture fills the screen without cropping.
//
// Sensor images (the camera image's intrinsics, depth and semantic buffers) are landscape, in
// the sensor's own orientation: their x runs along the device's long side. Screen and sensor
// images meet through the display mapping of the current screen orientation (ScreenToSensor).
// Normalised image coordinates (u, v) run from 0 to 1 with the origin at the bottom-left, as
// touches and textures have it.
#pragma once

#include "engine/core/matrix4x4.h"
#include "engine/core/vector2.h"
#include "engine/input/input.h"

namespace arplatform::sim {

// Pinhole intrinsics of a sensor-oriented image, in pixels; rows count from the bottom.
struct CameraIntrinsics {
  float fx = 0, fy = 0;
  float cx = 0, cy = 0;
  int width = 0, height = 0;
};

class DeviceCamera {
 public:
  float longSideFovDegrees = 62.0f;

  void SetScreen(int widthPixels, int heightPixels, engine::ScreenOrientation orientation);
  int screenWidth() const { return _width; }
  int screenHeight() const { return _height; }
  engine::ScreenOrientation orientation() const { return _orientation; }

  // Field of view across the screen's height, for the scene camera.
  float verticalFovDegrees() const;
  engine::Matrix4x4 ProjectionMatrix(float nearZ, float farZ) const;
  // Camera-space direction with z = 1 through a normalised screen point.
  engine::Vector3 ScreenDirection(engine::Vector2 screenUV) const;
  // Camera-space direction with z = 1 through a normalised sensor-image point.
  engine::Vector3 SensorDirection(engine::Vector2 sensorUV) const;
  // Normalised screen point of a camera-space point in front of the camera.
  engine::Vector2 ProjectToScreen(engine::Vector3 cameraSpace) const;

  // Sensor image size with `longSide` pixels along the long side (256 → 256 × 144 for 16:9).
  void SensorSize(int longSide, int& width, int& height) const;
  CameraIntrinsics SensorIntrinsics(int width, int height) const;

  // The display mapping: normalised screen point → normalised sensor point and back, and the
  // same as an affine matrix acting on (u, v, 0, 1).
  static engine::Vector2 ScreenToSensor(engine::Vector2 screenUV, engine::ScreenOrientation orientation);
  static engine::Vector2 SensorToScreen(engine::Vector2 sensorUV, engine::ScreenOrientation orientation);
  static engine::Matrix4x4 ScreenToSensorMatrix(engine::ScreenOrientation orientation);
  // Whether the orientation turns the sensor's long side along the screen's height.
  static bool IsPortrait(engine::ScreenOrientation orientation);

  // The same camera model rebuilt from a sensor image's intrinsics and orientation: the
  // camera-space direction (z = 1) through a normalised sensor or screen point, and the
  // normalised screen point of a camera-space point.
  static engine::Vector3 SensorDirection(const CameraIntrinsics& k, engine::ScreenOrientation o,
                                         engine::Vector2 sensorUV);
  static engine::Vector3 ScreenDirection(const CameraIntrinsics& k, engine::ScreenOrientation o,
                                         engine::Vector2 screenUV);
  static engine::Vector2 ProjectToScreen(const CameraIntrinsics& k, engine::ScreenOrientation o,
                                         engine::Vector3 cameraSpace);

 private:
  void Tangents(float& horizontal, float& vertical) const;

  int _width = 1080;
  int _height = 1920;
  engine::ScreenOrientation _orientation = engine::ScreenOrientation::Portrait;
};

}  // namespace arplatform::sim

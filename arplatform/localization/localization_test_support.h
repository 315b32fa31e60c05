// Test helpers: the default living room's sofa place, its map (built once per test program) and
// camera pictures of the room from scripted poses.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "arplatform/ar_test_support.h"
#include "arplatform/localization/vps_map_builder.h"
#include "arplatform/localization/vps_protocol.h"
#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/world.h"
#include "arplatform/vision/camera_image.h"

namespace arplatform::localization::vps_testing {

inline const sim::MappedPlace& SofaPlace() {
  for (const auto& place : sim::World::Default()->description().places)
    if (place.identifier == "living_room_sofa") return place;
  throw std::logic_error("the living room has no sofa place");
}

inline std::shared_ptr<const VpsMap> SofaMap() {
  static const auto map = std::make_shared<const VpsMap>(BuildVpsMap(*sim::World::Default(), SofaPlace()));
  return map;
}

// The camera's true pose in the sofa map's space.
inline engine::Matrix4x4 TrueCameraToMap(const sim::CameraPose& pose) {
  const auto& place = SofaPlace();
  return engine::Matrix4x4::TRS(place.position, place.rotation, engine::Vector3::one()).inverse() * pose.matrix();
}

// What a phone held at `pose` sends: its grey picture and intrinsics.
inline LocalizeRequest PictureRequest(const sim::CameraPose& pose, const std::string& mapIdentifier = "living_room_sofa",
                                      float verticalFovDegrees = 60.0f) {
  LocalizeRequest request;
  request.mapIdentifier = mapIdentifier;
  request.intrinsics = vision::PinholeIntrinsics::FromVerticalFov(verticalFovDegrees, 360, 640);
  vision::CameraImage image;
  vision::RenderCameraImage(*sim::World::Default(), pose.matrix(), request.intrinsics, image, false, 30.0f,
                            *test::TestTasks());
  request.gray = std::move(image.gray);
  return request;
}

// A pose facing the sofa that is none of the map's own viewpoints, and one facing away.
inline sim::CameraPose FacingTheSofa() { return {{-0.3f, 1.4f, 0.9f}, 0, 10}; }
inline sim::CameraPose FacingAway() { return {{-0.3f, 1.4f, 0.9f}, 180, 10}; }

}  // namespace arplatform::localization::vps_testing

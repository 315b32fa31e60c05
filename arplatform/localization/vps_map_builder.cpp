/*
 * Turns a simulated place into a map that pictures can be localized against. MapViewpoints picks
 * camera poses around the place, and BuildVpsMap renders a picture with depth at each one,
 * extracts its features and lifts those that pass SteadyDepth to 3D. Points and descriptors gather
 * in step in one VpsMap, whose index is built last, once the descriptors are complete.
 */
#include "arplatform/localization/vps_map_builder.h"

#include <algorithm>
#include <cmath>

#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/world.h"
#include "arplatform/vision/camera_image.h"

using engine::Matrix4x4;
using engine::Vector3;

namespace arplatform::localization {

std::vector<Matrix4x4> MapViewpoints(const sim::World& world, const sim::MappedPlace& place,
                                     const MapBuildSettings& s) {
  std::vector<Matrix4x4> views;
  for (float height : s.heights)
    for (float fraction : s.distanceFractions)
      for (int h = 0; h < s.headings; ++h) {
        // Headings divide a full turn evenly: with 12 of them, h = 3 gives 90°, which puts the eye
        // d along +x from the place.
        float angle = 2.0f * 3.14159265f * static_cast<float>(h) / static_cast<float>(std::max(1, s.headings));
        float d = fraction * place.radius;
        Vector3 eye(place.position.x + d * std::sin(angle), height, place.position.z + d * std::cos(angle));
        // The place must see the viewpoint: nothing in between and room around the camera.
        Vector3 toEye = eye - place.position;
        float distance = toEye.magnitude();
        // This also keeps the division by distance below away from zero.
        if (distance < 0.3f) continue;
        sim::WorldHit hit;
        if (world.Raycast(place.position, toEye / distance, distance + 0.25f, hit)) continue;
        sim::CameraPose pose{eye};
        if (!sim::CameraPose::LookAngles(eye, place.position, pose.yaw, pose.pitch)) continue;
        views.push_back(pose.matrix());
      }
  return views;
}

namespace {

// A depth is kept when its 3 × 3 neighbourhood lies on one surface (no edge under the feature).
bool SteadyDepth(const vision::CameraImage& image, int c, int r, float& depth) {
  const auto& k = image.intrinsics;
  // Pixels on the border lack a full ring of neighbours, so features there are dropped.
  if (c < 1 || r < 1 || c >= k.width - 1 || r >= k.height - 1) return false;
  float lo = 1e9f, hi = 0.0f;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc) {
      float d = image.DepthAt(c + dc, r + dr);
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
  depth = image.DepthAt(c, r);
  // The allowed spread grows with depth: at 2 m the nine depths must differ by less than 0.01 +
  // 0.04 = 0.05 m.
  return lo > 0.05f && hi - lo < 0.01f + 0.02f * depth && depth < 12.0f;
}

}  // namespace

VpsMap BuildVpsMap(const sim::World& world, const sim::MappedPlace& place, const MapBuildSettings& s,
                   const std::function<void(int, int)>& progress) {
  VpsMap map;
  map.identifier = place.identifier;
  map.environment = world.description().name;
  map.placePosition = place.position;
  map.placeRotation = place.rotation;
  map.radius = place.radius;
  // The unit scale keeps distances in the map equal to distances in the world.
  const Matrix4x4 worldToMap = Matrix4x4::TRS(place.position, place.rotation, Vector3::one()).inverse();
  auto views = MapViewpoints(world, place, s);
  auto k = vision::PinholeIntrinsics::FromVerticalFov(s.verticalFovDegrees, s.width, s.height);
  vision::CameraImage image;
  vision::FeatureSettings fs;
  fs.maxFeatures = s.featuresPerView;
  int done = 0;
  for (const Matrix4x4& cameraToWorld : views) {
    vision::RenderCameraImage(world, cameraToWorld, k, image, true, 30.0f,
                              s.tasks ? *s.tasks : engine::TaskPool::Inline());
    auto features = vision::ExtractFeatures(image.gray.data(), k.width, k.height, fs);
    const Matrix4x4 cameraToMap = worldToMap * cameraToWorld;
    for (size_t i = 0; i < features.size(); ++i) {
      auto p = features.keypoints[i];
      float depth = 0;
      if (!SteadyDepth(image, static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)), depth)) continue;
      // Point n owns the n-th run of kDescriptorBytes in descriptors, so both are appended
      // together and a rejected feature must skip both.
      map.points.push_back(cameraToMap.MultiplyPoint3x4(image.Unproject(p.x + 0.5f, p.y + 0.5f, depth)));
      map.descriptors.insert(map.descriptors.end(), features.Descriptor(i),
                             features.Descriptor(i) + vision::kDescriptorBytes);
    }
    // A view counts even when none of its features was kept.
    ++map.views;
    if (progress) progress(++done, static_cast<int>(views.size()));
  }
  map.BuildIndex();
  return map;
}

}  // namespace arplatform::localization

// CameraImage: a grey camera picture of a simulated world, rendered on the CPU by casting one ray
// per pixel into the world's BVH and shading the surface hit (object colour × texture × the
// renderer's directional light and ambient), with the depth of every pixel when asked for.
// Image features for image detection and visual localization are computed from these pictures.
//
// Conventions: rows run top to bottom and pixel (c, r) covers [c, c+1) × [r, r+1), as OpenCV
// has it. The camera looks down its +z axis with x to the right and y up of the picture (the
// engine's camera axes); `cameraToWorld` places that camera in environment coordinates.
//
//   auto k = vision::PinholeIntrinsics::FromVerticalFov(60, 360, 640);
//   vision::CameraImage image;
//   vision::RenderCameraImage(world, pose.matrix(), k, image, /*withDepth=*/true);
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/matrix4x4.h"
#include "engine/core/task_pool.h"

namespace arplatform::sim {
class World;
}

namespace arplatform::vision {

// Pinhole intrinsics in pixels of a picture whose rows run top to bottom.
struct PinholeIntrinsics {
  float fx = 0, fy = 0;
  float cx = 0, cy = 0;
  int width = 0, height = 0;

  // Square pixels, principal point at the centre.
  static PinholeIntrinsics FromVerticalFov(float verticalFovDegrees, int width, int height);
  // Positive finite focal lengths, a principal point inside the picture, sizes 1..4096.
  bool IsValid() const;
};

struct CameraImage {
  PinholeIntrinsics intrinsics;
  std::vector<uint8_t> gray;  // width × height, row-major from the top row
  std::vector<float> depth;   // metres along +z, 0 where nothing was hit; empty unless asked for

  float DepthAt(int column, int row) const { return depth[static_cast<size_t>(row) * intrinsics.width + column]; }
  // Camera-space point (engine axes) seen at a pixel position with a depth in metres.
  engine::Vector3 Unproject(float column, float row, float depthMetres) const;
};

// Renders `world` seen from `cameraToWorld`. Storage in `out` is reused. `maxDepthMetres` bounds
// the rays; bands of rows are shared out on `tasks` and the result does not depend on its size.
void RenderCameraImage(const sim::World& world, const engine::Matrix4x4& cameraToWorld, const PinholeIntrinsics& k,
                       CameraImage& out, bool withDepth, float maxDepthMetres = 30.0f,
                       engine::TaskPool& tasks = engine::TaskPool::Inline());

}  // namespace arplatform::vision

// Where a square code lies relative to the camera that sees it, from its four corners in the
// picture (a perspective-n-point solve for a planar square, refined by Levenberg–Marquardt).
//
// The code's frame: origin at its centre, x to the code's right, y to its top, z into its face
// (a camera looking straight at the code looks along the code's +z), metres. So a code drawn
// upright on a phone's screen has the axes of that phone's camera.
//
//   engine::Matrix4x4 codeToCamera;
//   float rms = 0;
//   if (EstimateCodePose(found.corners, 0.05f, image.intrinsics, codeToCamera, rms)) ...
#pragma once

#include <array>

#include "arplatform/vision/camera_image.h"
#include "engine/core/matrix4x4.h"
#include "engine/core/vector2.h"

namespace arplatform {

// `corners`: the code's top-left, top-right, bottom-right and bottom-left corners in picture
// pixels (x right, y down from the top-left). `sideMetres`: the code's side. False when the
// corners do not make a convex quadrilateral in front of the camera or the solve fails;
// `rmsPixels` is the reprojection error of the corners.
bool EstimateCodePose(const std::array<engine::Vector2, 4>& corners, float sideMetres,
                      const vision::PinholeIntrinsics& k, engine::Matrix4x4& codeToCamera, float& rmsPixels);

}  // namespace arplatform

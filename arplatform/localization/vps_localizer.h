// Localize: the positioning service's core. Matches a camera picture's features against a map's
// (binary descriptors, nearest two by Hamming distance, Lowe's ratio test), then finds the
// camera pose from the 2D–3D matches with a RANSAC PnP and refines it on the inliers (OpenCV
// calib3d). A pose is accepted only with enough inliers and inside the map's region.
//
// Thread-safe: it reads the map and features only, so one map serves concurrent requests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "arplatform/localization/vps_map.h"
#include "arplatform/localization/vps_protocol.h"
#include "arplatform/vision/camera_image.h"
#include "arplatform/vision/image_features.h"
#include "engine/core/matrix4x4.h"

namespace arplatform::localization {

struct LocalizerSettings {
  float ratio = 0.8f;               // best match distance below this share of the second best
  int maxHammingDistance = 64;      // of 256 bits
  int minMatches = 20;              // before PnP
  int minInliers = 35;              // after refinement; fewer are often a repeated texture matched
  float reprojectionPixels = 3.0f;  // an inlier's largest error
  int ransacIterations = 500;
  float regionFactor = 1.5f;  // the camera must lie within this many map radii of the origin
  // Verification. A texture repeated elsewhere in the room can yield a self-consistent pose that
  // looks at the wrong place: such a pose puts few of the map's points in view, and the picture
  // misses most of them. So the pose must put at least `minPredicted` map points in view, and the
  // picture must show `minSeenShare` of those (a feature with a near descriptor within
  // `verifyPixels` of where the point falls).
  int minPredicted = 400;
  float minSeenShare = 0.05f;
  float verifyPixels = 6.0f;
  // Leaves of the map's index a feature's search visits (see VpsIndex).
  int leavesSearched = VpsIndex::kDefaultLeavesSearched;
};

struct LocalizeOutcome {
  bool localized = false;
  engine::Matrix4x4 cameraToMap = engine::Matrix4x4::identity();  // engine camera axes
  float confidence = 0.0f;                                        // inliers / (inliers + 40)
  int features = 0, matches = 0, inliers = 0;
  int predicted = 0, seen = 0;  // map points the pose puts in view, and those the picture shows
  std::string reason;   // on failure: "NotEnoughFeatures", "NotEnoughMatches" or "PoseRejected"
  std::string message;  // on failure: what was found, in words
  std::optional<VpsFailedCheck> failedCheck;  // on failure: the check and its numbers
  std::optional<float> distance;              // on failure after a pose was found: its distance from the place
};

// Calls `match(feature, point)` for each of the first `limit` features whose nearest map point
// passes the distance and ratio tests, through the map's index when it has one (unless
// `exhaustive`: then against every point).
void ForEachMatch(const VpsMap& map, const vision::ImageFeatures& features, const LocalizerSettings& settings,
                  const std::function<void(size_t, size_t)>& match, size_t limit = SIZE_MAX,
                  bool exhaustive = false);

// `features` are pixel positions with OpenCV's pixel centres (integers); `k` follows CameraImage.
// Matches go through the map's index; a picture whose matches then fall short of a pose only at
// the inlier count is matched again against every point.
LocalizeOutcome Localize(const VpsMap& map, const vision::ImageFeatures& features, const vision::PinholeIntrinsics& k,
                         const LocalizerSettings& settings = {});

}  // namespace arplatform::localization

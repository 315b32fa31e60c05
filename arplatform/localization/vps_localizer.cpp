/*
 * Turns a picture's features into a camera pose in map space, or into a failure that carries the
 * check it fell at and its numbers. Localize runs one pass, LocalizeWith, and at times a second,
 * exhaustive one. A pass pairs features with map points through ForEachMatch, fits and refines a
 * pose in OpenCV axes, converts it with CameraToMap, then tests it against the map's region and,
 * in Verify, against the whole map. Counts gather in one LocalizeOutcome as the pass goes, so a
 * failure still reports what was reached before it.
 */
#include "arplatform/localization/vps_localizer.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/core/hal/hal.hpp>
#include <opencv2/features2d.hpp>

namespace arplatform::localization {

namespace {

// Engine axes have y up; OpenCV's camera has y down. Flipping y on both sides keeps the PnP
// rotation proper: cvCamera = F · (R · X + t) = (F R F) · (F X) + F t with F = diag(1, −1, 1).
cv::Point3f ToCv(engine::Vector3 p) { return {p.x, -p.y, p.z}; }

// Inverts the PnP result, which maps map space to the camera, into the camera's pose in the map.
// With no rotation and tvec (0, 0.5, 2), t becomes (0, −0.5, 2) and the camera sits at (0, 0.5,
// −2).
engine::Matrix4x4 CameraToMap(const cv::Mat& rvec, const cv::Mat& tvec) {
  cv::Mat r;
  cv::Rodrigues(rvec, r);
  // mapToCamera in engine axes: R = F r F, t = F tvec.
  double R[3][3], t[3];
  const double f[3] = {1, -1, 1};
  for (int i = 0; i < 3; ++i) {
    t[i] = f[i] * tvec.at<double>(i);
    for (int j = 0; j < 3; ++j) R[i][j] = f[i] * r.at<double>(i, j) * f[j];
  }
  engine::Matrix4x4 m = engine::Matrix4x4::identity();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m(i, j) = static_cast<float>(R[j][i]);  // the inverse rotation
    // The inverse's translation is −Rᵀ t, so R is read by column here; this column is the camera's
    // position that the region check measures.
    m(i, 3) = static_cast<float>(-(R[0][i] * t[0] + R[1][i] * t[1] + R[2][i] * t[2]));
  }
  return m;
}

// How many map points the pose (OpenCV axes) puts in view, and how many of those the picture
// shows: a feature within `radius` pixels of the point's projection with a descriptor close to it.
void Verify(const VpsMap& map, const vision::ImageFeatures& features, const vision::PinholeIntrinsics& k,
            const cv::Mat& rvec, const cv::Mat& tvec, const LocalizerSettings& s, int& predicted, int& seen) {
  constexpr int kCell = 16;
  // The extra cell covers the partial one at the edge: a width of 360 gives 22 whole cells and a
  // 23rd for the last 8 pixels.
  const int columns = k.width / kCell + 1, rows = k.height / kCell + 1;
  // Features are binned once so that each map point is compared only with those nearby, not with
  // the whole picture.
  std::vector<std::vector<int>> grid(static_cast<size_t>(columns * rows));
  for (size_t i = 0; i < features.size(); ++i) {
    int c = std::clamp(static_cast<int>(features.keypoints[i].x) / kCell, 0, columns - 1);
    int r = std::clamp(static_cast<int>(features.keypoints[i].y) / kCell, 0, rows - 1);
    grid[static_cast<size_t>(r * columns + c)].push_back(static_cast<int>(i));
  }
  cv::Mat rm;
  cv::Rodrigues(rvec, rm);
  cv::Matx33d R(rm);
  cv::Vec3d t(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2));
  const float margin = 8.0f, maxDepth = 4.0f * map.radius, r2 = s.verifyPixels * s.verifyPixels;
  predicted = seen = 0;
  for (size_t i = 0; i < map.size(); ++i) {
    cv::Point3f p = ToCv(map.points[i]);
    cv::Vec3d c = R * cv::Vec3d(p.x, p.y, p.z) + t;
    // Drops points behind the camera or almost at it, which also keeps the divisions by depth
    // below sound, and points further than four map radii (8 m for a radius of 2 m).
    if (c[2] < 0.1 || c[2] > maxDepth) continue;
    // Keypoint coordinates: the projection less the half-pixel of the pixel centres.
    float u = static_cast<float>(k.fx * c[0] / c[2] + k.cx) - 0.5f;
    float v = static_cast<float>(k.fy * c[1] / c[2] + k.cy) - 0.5f;
    // Points near the border count neither for nor against the pose. In a picture 360 wide, u must
    // lie from 8 up to but not including 352.
    if (u < margin || v < margin || u >= k.width - margin || v >= k.height - margin) continue;
    ++predicted;
    // The search square may straddle cells: u = 100 with 6 pixels spans 94 to 106, so columns 5
    // and 6 are visited. The loops clamp the range to the grid, as a larger `verifyPixels` can
    // reach past it.
    int c0 = static_cast<int>((u - s.verifyPixels) / kCell), c1 = static_cast<int>((u + s.verifyPixels) / kCell);
    int r0 = static_cast<int>((v - s.verifyPixels) / kCell), r1 = static_cast<int>((v + s.verifyPixels) / kCell);
    bool found = false;
    for (int r = std::max(r0, 0); r <= std::min(r1, rows - 1) && !found; ++r)
      for (int cc = std::max(c0, 0); cc <= std::min(c1, columns - 1) && !found; ++cc)
        for (int j : grid[static_cast<size_t>(r * columns + cc)]) {
          float dx = features.keypoints[j].x - u, dy = features.keypoints[j].y - v;
          if (dx * dx + dy * dy > r2) continue;
          // No ratio test here: the projected position already narrows the candidates, so a
          // descriptor close enough is sufficient. A feature is not used up by a point, so it may
          // confirm several.
          if (cv::hal::normHamming(features.Descriptor(j), map.Descriptor(i), vision::kDescriptorBytes) <=
              s.maxHammingDistance) {
            found = true;
            break;
          }
        }
    if (found) ++seen;
  }
}

}  // namespace

void ForEachMatch(const VpsMap& map, const vision::ImageFeatures& features, const LocalizerSettings& s,
                  const std::function<void(size_t, size_t)>& match, size_t limit, bool exhaustive) {
  const size_t count = std::min(limit, features.size());
  // The ratio test drops ambiguous matches: with a ratio of 0.8, distances 30 and 40 pass (30 <
  // 32) but 36 and 40 do not. The comparison is strict, so two equally near points, even both at
  // distance 0, are rejected.
  auto accept = [&](float best, float second) {
    return best <= static_cast<float>(s.maxHammingDistance) && best < s.ratio * second;
  };
  if (!map.index.empty() && !exhaustive) {
    for (size_t i = 0; i < count; ++i) {
      const VpsIndex::Nearest n = map.index.Search(features.Descriptor(i), map.descriptors.data(), s.leavesSearched);
      // Without a second neighbour there is nothing to hold the ratio against, so the feature is
      // skipped.
      if (n.second < 0) continue;
      if (accept(static_cast<float>(n.bestDistance), static_cast<float>(n.secondDistance)))
        match(i, static_cast<size_t>(n.best));
    }
    return;
  }
  // Every point compared: a map without an index (built in code and not yet indexed), or a
  // second look at a picture whose indexed matches were too few for a pose.
  cv::Mat query(static_cast<int>(count), vision::kDescriptorBytes, CV_8UC1,
                const_cast<uint8_t*>(features.descriptors.data()));
  // Both matrices wrap the descriptor arrays without copying, one row per feature or point, so row
  // numbers serve directly as the indices given to `match`.
  cv::Mat train(static_cast<int>(map.size()), vision::kDescriptorBytes, CV_8UC1,
                const_cast<uint8_t*>(map.descriptors.data()));
  cv::BFMatcher matcher(cv::NORM_HAMMING);
  std::vector<std::vector<cv::DMatch>> knn;
  matcher.knnMatch(query, train, knn, 2);
  for (const auto& pair : knn) {
    if (pair.size() < 2 || !accept(pair[0].distance, pair[1].distance)) continue;
    match(static_cast<size_t>(pair[0].queryIdx), static_cast<size_t>(pair[0].trainIdx));
  }
}

namespace {

// Takes the outcome by value, so the counts and distance filled in so far travel with the failure.
LocalizeOutcome Fail(LocalizeOutcome o, const char* reason, const char* check, float value, float limit,
                     std::string message) {
  o.localized = false;
  o.reason = reason;
  o.message = std::move(message);
  o.failedCheck = VpsFailedCheck{check, value, limit};
  return o;
}

std::string Metres(float value) { return fmt::format("{:.1f} m", value); }

}  // namespace

namespace {

// One full attempt, with the cheap checks first. `exhaustive` changes only how matches are found;
// the limits stay the same for both passes.
LocalizeOutcome LocalizeWith(const VpsMap& map, const vision::ImageFeatures& features,
                             const vision::PinholeIntrinsics& k, const LocalizerSettings& s, bool exhaustive) {
  LocalizeOutcome out;
  out.features = static_cast<int>(features.size());
  if (features.size() < static_cast<size_t>(s.minMatches) || map.size() < 2)
    return Fail(out, "NotEnoughFeatures", "features", static_cast<float>(features.size()),
                static_cast<float>(s.minMatches),
                fmt::format("the picture shows {} features, fewer than {}", features.size(), s.minMatches));
  std::vector<cv::Point3f> objectPoints;
  std::vector<cv::Point2f> imagePoints;
  ForEachMatch(
      map, features, s,
      [&](size_t query, size_t point) {
    // Map points enter PnP in OpenCV axes, so rvec and tvec stay in those axes until CameraToMap;
    // Verify needs them unconverted too. The two vectors grow together, and entry i of each is one
    // match.
    objectPoints.push_back(ToCv(map.points[point]));
    const auto& p = features.keypoints[query];
        imagePoints.push_back({p.x + 0.5f, p.y + 0.5f});  // the picture's pixel centres sit at +0.5
      },
      SIZE_MAX, exhaustive);
  out.matches = static_cast<int>(objectPoints.size());
  if (out.matches < s.minMatches)
    return Fail(out, "NotEnoughMatches", "matches", static_cast<float>(out.matches), static_cast<float>(s.minMatches),
                fmt::format("{} of {} features match the map, fewer than {}", out.matches, out.features,
                            s.minMatches));

  cv::Matx33d K(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  cv::Mat rvec, tvec;
  std::vector<int> inliers;
  // Wrong matches are expected, so RANSAC looks for a pose that many agree on; `inliers` receives
  // indices into the match vectors.
  bool found = cv::solvePnPRansac(objectPoints, imagePoints, K, cv::noArray(), rvec, tvec, false, s.ransacIterations,
                                  s.reprojectionPixels, 0.999, inliers, cv::SOLVEPNP_EPNP);
  if (!found || static_cast<int>(inliers.size()) < s.minInliers)
    return Fail(out, "NotEnoughMatches", "inliers", static_cast<float>(inliers.size()),
                static_cast<float>(s.minInliers),
                fmt::format("no pose agrees with enough matches ({} of {}, fewer than {})", inliers.size(),
                            out.matches, s.minInliers));
  std::vector<cv::Point3f> inObject;
  std::vector<cv::Point2f> inImage;
  for (int i : inliers) {
    inObject.push_back(objectPoints[i]);
    inImage.push_back(imagePoints[i]);
  }
  // Refines rvec and tvec in place, starting from the RANSAC pose. Only the inliers take part,
  // since a least-squares fit would be pulled off by wrong matches.
  cv::solvePnPRefineLM(inObject, inImage, K, cv::noArray(), rvec, tvec);
  // Count the inliers of the refined pose among all matches.
  std::vector<cv::Point2f> projected;
  cv::projectPoints(objectPoints, rvec, tvec, K, cv::noArray(), projected);
  int count = 0;
  for (size_t i = 0; i < projected.size(); ++i) {
    cv::Point2f d = projected[i] - imagePoints[i];
    // Squared lengths avoid a root: at 3 pixels the limit is 9, so an error of (2, 2) counts with
    // 8 and (3, 1) does not with 10. The refined pose can gain or lose matches against RANSAC's
    // set, hence the second check of `minInliers`.
    if (d.x * d.x + d.y * d.y <= s.reprojectionPixels * s.reprojectionPixels) ++count;
  }
  out.inliers = count;
  if (count < s.minInliers)
    return Fail(out, "NotEnoughMatches", "inliers", static_cast<float>(count), static_cast<float>(s.minInliers),
                fmt::format("the refined pose agrees with {} of {} matches, fewer than {}", count, out.matches,
                            s.minInliers));
  out.cameraToMap = CameraToMap(rvec, tvec);
  float distance = out.cameraToMap.GetPosition().magnitude();
  const float region = map.radius * s.regionFactor;
  // The map's origin is the place, so the position's length is the distance from it. NaN compares
  // false with everything, so it needs the explicit finite test.
  if (!std::isfinite(distance) || distance > region) {
    // Far beyond the room is as good as infinitely far: the answer's numbers stay finite.
    float shown = std::isfinite(distance) ? std::min(distance, 1e6f) : 1e6f;
    out = Fail(out, "PoseRejected", "region", shown, region,
               "the pose found lies " + Metres(shown) + " from the place, outside its region of " + Metres(region));
    out.distance = shown;
    return out;
  }
  // Set before verification so that the two rejections below report it as well.
  out.distance = distance;
  Verify(map, features, k, rvec, tvec, s, out.predicted, out.seen);
  if (out.predicted < s.minPredicted)
    return Fail(out, "PoseRejected", "inView", static_cast<float>(out.predicted), static_cast<float>(s.minPredicted),
                fmt::format("the pose found puts {} map points in view, fewer than {}: the matches are of something "
                            "like the place, not the place",
                            out.predicted, s.minPredicted));
  // The share is of the predicted points: 410 in view at 0.05 need 20.5, so 20 seen fail and 21
  // pass. The reported limit is rounded up to that whole number.
  const float needed = s.minSeenShare * static_cast<float>(out.predicted);
  if (static_cast<float>(out.seen) < needed)
    return Fail(out, "PoseRejected", "seen", static_cast<float>(out.seen), std::ceil(needed),
                fmt::format("the picture shows {} of the {} map points the pose puts in view, fewer than {}", out.seen,
                            out.predicted, static_cast<int>(std::ceil(needed))));
  out.localized = true;
  // Distance is reported for failures only, so a success clears it.
  out.distance.reset();
  // Grows with the inliers but stays below 1: 35 give about 0.47, 160 give 0.8.
  out.confidence = static_cast<float>(count) / static_cast<float>(count + 40);
  return out;
}

}  // namespace

LocalizeOutcome Localize(const VpsMap& map, const vision::ImageFeatures& features, const vision::PinholeIntrinsics& k,
                         const LocalizerSettings& s) {
  LocalizeOutcome out = LocalizeWith(map, features, k, s, false);
  // The index misses a few true nearest points. When what it found was enough to match but not
  // to agree on a pose, the picture likely shows the place: look again at every point.
  if (!out.localized && !map.index.empty() && out.failedCheck && out.failedCheck->name == "inliers")
    out = LocalizeWith(map, features, k, s, true);
  return out;
}

}  // namespace arplatform::localization

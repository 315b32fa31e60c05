/*
 * Sharpens a rough picture-to-camera homography by drawing the picture as the camera should see it
 * and finding small patches of that drawing in the camera image. Each pass turns the matches into
 * pairs of picture metres and camera pixels and fits the homography the next pass starts from. The
 * caller's matrix is replaced after each pass that succeeds, and the inliers of the last such pass
 * are returned. If the first pass fails, the matrix is untouched and no pairs come back.
 */
#include "arplatform/imagedetection/homography_refinement.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "arplatform/imagedetection/image_target_model.h"

namespace arplatform {

namespace {

constexpr int kPatchHalf = 4;   // 9 × 9 patches
constexpr int kSearchHalf = 3;  // searched ±3 pixels around the predicted position
constexpr double kMinScore = 0.75;
constexpr double kMinPatchDeviation = 6.0;  // grey levels; flatter patches match anywhere
// Four pairs fix a homography. Twelve are required before the fit and again among its inliers, so
// the result never rests on a bare minimum.
constexpr int kMinPairs = 12;
constexpr int kPasses = 2;

// Model pixel (pixel centres at whole numbers) to picture metres.
cv::Matx33d PixelsToMetres(const ImageTargetModel& m) {
  // Puts the origin at the picture's middle. With 100 columns, the left edge at pixel −0.5 maps to
  // −50 · sx and the right edge at 99.5 to +50 · sx.
  const double sx = m.metresPerPixel.x, sy = m.metresPerPixel.y;
  return {sx, 0, (0.5 - m.picture.cols * 0.5) * sx, 0, sy, (0.5 - m.picture.rows * 0.5) * sy, 0, 0, 1};
}

cv::Point2d Apply(const cv::Matx33d& h, cv::Point2d p) {
  const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
  return {v[0] / v[2], v[1] / v[2]};
}

// Offset of the peak of three samples around the middle one, in (−0.5, 0.5).
double ParabolaPeak(float left, float mid, float right) {
  const double d = left - 2.0 * mid + right;
  // Three samples on a line have no peak, and the division would blow up. For 0.80, 0.90, 0.86, d
  // is −0.14 and the offset 0.5 · (−0.06) / −0.14 ≈ 0.21, towards the higher neighbour.
  if (std::abs(d) < 1e-9) return 0.0;
  return std::clamp(0.5 * (left - right) / d, -0.5, 0.5);
}

}  // namespace

PointPairs RefineHomography(const ImageTargetModel& model, const cv::Mat& cameraGrey, cv::Mat& homography) {
  PointPairs best;
  if (model.picture.empty() || model.refinementPoints.empty() || homography.empty()) return best;
  const cv::Matx33d toMetres = PixelsToMetres(model);
  cv::Matx33d h(homography);
  const cv::Rect frame(0, 0, cameraGrey.cols, cameraGrey.rows);
  // A centre in this rectangle has 4 + 3 = 7 pixels on every side, so its search window stays
  // inside the camera image.
  const cv::Rect inner(kPatchHalf + kSearchHalf, kPatchHalf + kSearchHalf,
                       cameraGrey.cols - 2 * (kPatchHalf + kSearchHalf), cameraGrey.rows - 2 * (kPatchHalf + kSearchHalf));
  if (inner.width <= 0 || inner.height <= 0) return best;

  for (int pass = 0; pass < kPasses; ++pass) {
    // The homography takes metres, so pixels are converted first; the product maps model pixels
    // straight to camera pixels.
    const cv::Matx33d pictureToCamera = h * toMetres;
    // Warp only the picture's bounding box of the camera image.
    std::vector<cv::Point2f> corners{{-0.5f, -0.5f},
                                     {model.picture.cols - 0.5f, -0.5f},
                                     {model.picture.cols - 0.5f, model.picture.rows - 0.5f},
                                     {-0.5f, model.picture.rows - 0.5f}},
        outline;
    cv::perspectiveTransform(corners, outline, cv::Mat(pictureToCamera));
    const cv::Rect box = cv::boundingRect(outline) & frame;
    if (box.width < 2 * kPatchHalf + 1 || box.height < 2 * kPatchHalf + 1) return best;
    // Moves the box's corner to (0, 0). Positions in the warped images are therefore camera
    // positions minus box.x and box.y.
    const cv::Matx33d shift(1, 0, -box.x, 0, 1, -box.y, 0, 0, 1);
    cv::Mat warped, coverage;
    cv::warpPerspective(model.picture, warped, cv::Mat(shift * pictureToCamera), box.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, 0);
    // A white image warped the same way marks the pixels the picture covers. Nearest-neighbour
    // sampling keeps them at 0 or 255, with no blend at the edge.
    cv::warpPerspective(cv::Mat(model.picture.size(), CV_8UC1, cv::Scalar(255)), coverage,
                        cv::Mat(shift * pictureToCamera), box.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, 0);
    const cv::Matx33d cameraToPicture = pictureToCamera.inv();

    PointPairs pairs;
    cv::Mat scores;
    for (const cv::Point2f& q : model.refinementPoints) {
      const cv::Point2d p = Apply(pictureToCamera, q);
      const cv::Point centre(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
      if (!inner.contains(centre)) continue;
      const cv::Rect patch(centre.x - kPatchHalf - box.x, centre.y - kPatchHalf - box.y, 2 * kPatchHalf + 1,
                           2 * kPatchHalf + 1);
      if ((patch & cv::Rect(0, 0, box.width, box.height)) != patch) continue;
      double lowest = 0;
      cv::minMaxLoc(coverage(patch), &lowest);
      if (lowest < 255) continue;  // the patch runs over the picture's edge
      cv::Scalar mean, deviation;
      cv::meanStdDev(warped(patch), mean, deviation);
      if (deviation[0] < kMinPatchDeviation) continue;
      const int reach = kPatchHalf + kSearchHalf;
      const cv::Rect search(centre.x - reach, centre.y - reach, 2 * reach + 1, 2 * reach + 1);
      cv::matchTemplate(cameraGrey(search), warped(patch), scores, cv::TM_CCOEFF_NORMED);
      double top = 0;
      cv::Point at;
      cv::minMaxLoc(scores, nullptr, &top, nullptr, &at);
      // A best score on the rim of the 7 × 7 score map may belong to a peak outside the search
      // range, and it lacks a neighbour for the parabola.
      if (top < kMinScore || at.x == 0 || at.y == 0 || at.x == scores.cols - 1 || at.y == scores.rows - 1) continue;
      const double dx = ParabolaPeak(scores.at<float>(at.y, at.x - 1), top, scores.at<float>(at.y, at.x + 1));
      const double dy = ParabolaPeak(scores.at<float>(at.y - 1, at.x), top, scores.at<float>(at.y + 1, at.x));
      // The warped patch centred on `centre` shows the picture point that maps there.
      const cv::Point2d shown = Apply(toMetres * cameraToPicture, cv::Point2d(centre.x, centre.y));
      pairs.onPicture.emplace_back(static_cast<float>(shown.x), static_cast<float>(shown.y));
      // Scores are indexed by the patch's offset in the window, so 3 means no shift: centre 100
      // with at.x = 5 and dx = 0.2 gives 100 − 3 + 5 + 0.2 = 102.2.
      pairs.inCamera.emplace_back(static_cast<float>(centre.x - kSearchHalf + at.x + dx),
                                  static_cast<float>(centre.y - kSearchHalf + at.y + dy));
    }
    if (pairs.onPicture.size() < static_cast<size_t>(kMinPairs)) return best;
    std::vector<uint8_t> mask;
    // A pair is an inlier when the fitted homography lands within 1 camera pixel of the match.
    cv::Mat refined = cv::findHomography(pairs.onPicture, pairs.inCamera, cv::RANSAC, 1.0, mask, 2000, 0.995);
    if (refined.empty() || cv::countNonZero(mask) < kMinPairs) return best;
    best = {};
    for (size_t i = 0; i < mask.size(); ++i)
      if (mask[i]) {
        best.onPicture.push_back(pairs.onPicture[i]);
        best.inCamera.push_back(pairs.inCamera[i]);
      }
    // The next pass redraws the picture with this pose, so its search windows are centred on the
    // corrected positions.
    h = cv::Matx33d(refined);
    homography = refined;
  }
  return best;
}

}  // namespace arplatform

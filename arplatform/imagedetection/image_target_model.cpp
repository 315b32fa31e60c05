/*
 * Turns reference pictures into searchable models and finds them, with their poses, in camera
 * images. Building a model rescales the picture, extracts features and converts their positions to
 * metres, so a homography fitted later maps the printed picture straight to camera pixels.
 * Detection extracts the camera's features once, then takes each target through matching, a RANSAC
 * homography, outline checks, refinement and a planar pose; a target that fails a check is skipped
 * without affecting the others. The detector keeps the latest camera features as a member, so one
 * detector must not run two detections at once.
 */
#include "arplatform/imagedetection/image_target_model.h"

#include "arplatform/imagedetection/homography_refinement.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>


namespace arplatform {

using engine::Matrix4x4;
using engine::Vector3;

namespace {

// Reference pictures are described at this size along their long side; ORB's pyramid then finds
// them down to about a third of it in the camera image.
constexpr int kModelLongSide = 400;
constexpr int kRefinementPoints = 300;

// Shoelace formula, signed: positive when the corners run clockwise on screen (y down). The square
// (0,0), (40,0), (40,40), (0,40) sums to 3200 and gives 1600; in reverse order it gives -1600.
float QuadArea(const std::vector<cv::Point2f>& q) {
  float a = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    const cv::Point2f& p = q[i];
    const cv::Point2f& n = q[(i + 1) % q.size()];
    a += p.x * n.y - n.x * p.y;
  }
  return 0.5f * a;
}

// The cross product of the two edges at each corner must keep one sign, so crossed, dented or
// collapsed outlines fail. Either winding passes here; Detect tells them apart by the signed area.
bool Convex(const std::vector<cv::Point2f>& q) {
  int sign = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    cv::Point2f a = q[(i + 1) % q.size()] - q[i], b = q[(i + 2) % q.size()] - q[(i + 1) % q.size()];
    float c = a.x * b.y - a.y * b.x;
    int s = c > 0 ? 1 : (c < 0 ? -1 : 0);
    if (s == 0 || (sign != 0 && s != sign)) return false;
    sign = s;
  }
  return true;
}

// The descriptors as an OpenCV matrix over the features' own storage (one row per keypoint).
cv::Mat DescriptorMat(const vision::ImageFeatures& f) {
  if (f.size() == 0) return {};
  // Wraps the bytes without copying, so the matrix is valid only while f lives and must not be
  // written to.
  return cv::Mat(static_cast<int>(f.size()), vision::kDescriptorBytes, CV_8UC1,
                 const_cast<uint8_t*>(f.descriptors.data()));
}

}  // namespace

ImageTargetModel BuildImageTargetModel(const cv::Mat& uprightGrey, engine::Vector2 physicalSize) {
  ImageTargetModel model;
  model.physicalSize = physicalSize;
  if (uprightGrey.empty()) return model;
  // A 1600 x 1200 picture gets scale 0.25 and becomes 400 x 300; a smaller one is enlarged to the
  // same long side.
  const double scale = static_cast<double>(kModelLongSide) / std::max(uprightGrey.cols, uprightGrey.rows);
  cv::Mat resized;
  cv::resize(uprightGrey, resized, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
  // ExtractFeatures is given no row stride, so the rows must lie back to back.
  if (!resized.isContinuous()) resized = resized.clone();
  const vision::ImageFeatures features =
      vision::ExtractFeatures(resized.data, resized.cols, resized.rows, {.maxFeatures = 500});
  // The features are local to this function, so the model needs its own copy.
  model.descriptors = DescriptorMat(features).clone();
  // Keypoints sit at pixel centres (OpenCV's convention): pixel c spans [c, c + 1) on the picture.
  const float metresPerPixelX = physicalSize.x / static_cast<float>(resized.cols);
  const float metresPerPixelY = physicalSize.y / static_cast<float>(resized.rows);
  // With 400 columns over 0.8 m a pixel is 0.002 m, so a keypoint at x = 0 lies at (0.5 - 200) *
  // 0.002 = -0.399 m. Points keep the order of the descriptor rows, because a match's index is
  // used for both.
  for (const auto& k : features.keypoints)
    model.points.emplace_back((k.x + 0.5f - resized.cols * 0.5f) * metresPerPixelX,
                              (k.y + 0.5f - resized.rows * 0.5f) * metresPerPixelY);
  model.picture = resized;
  model.metresPerPixel = {metresPerPixelX, metresPerPixelY};
  cv::Mat inside = cv::Mat::zeros(resized.size(), CV_8UC1);
  // 400 columns give a margin of 16 pixels. A picture no larger than two margins leaves the mask
  // all zero, and then no refinement points are picked.
  const int margin = resized.cols / 40 + 6;
  if (resized.cols > 2 * margin && resized.rows > 2 * margin)
    inside(cv::Rect(margin, margin, resized.cols - 2 * margin, resized.rows - 2 * margin)).setTo(255);
  cv::goodFeaturesToTrack(resized, model.refinementPoints, kRefinementPoints, 0.01, kModelLongSide / 40.0, inside);
  return model;
}

cv::Mat GreyOfTexture(const engine::Texture2D& texture) {
  cv::Mat grey(texture.height(), texture.width(), CV_8UC1);
  if (texture.format() == engine::TextureFormat::RGBA8) {
    cv::Mat wrapped(texture.height(), texture.width(), CV_8UC4, const_cast<uint8_t*>(texture.rgba().data()));
    cv::cvtColor(wrapped, grey, cv::COLOR_RGBA2GRAY);
  } else {
    // Any other format is read as one float per pixel: 1.0 becomes 255, and values outside 0 to 1
    // saturate.
    cv::Mat wrapped(texture.height(), texture.width(), CV_32FC1, const_cast<float*>(texture.values().data()));
    wrapped.convertTo(grey, CV_8U, 255.0);
  }
  cv::flip(grey, grey, 0);
  return grey;
}

std::vector<ImageObservation> ImageDetector::Detect(const vision::CameraImage& image,
                                                    const std::vector<const ImageTargetModel*>& targets) {
  std::vector<ImageObservation> found;
  // Cleared before the checks, so lastKeypointCount gives 0 for a refused image instead of an
  // older count.
  _features = {};
  const auto& k = image.intrinsics;
  if (targets.empty() || !k.IsValid() || image.gray.size() != static_cast<size_t>(k.width) * k.height) return found;
  _features = vision::ExtractFeatures(image.gray.data(), k.width, k.height, {.maxFeatures = settings.cameraFeatures});
  if (_features.size() < static_cast<size_t>(settings.minInliers)) return found;
  const cv::Mat cameraDescriptors = DescriptorMat(_features);
  const cv::Mat cameraGrey(k.height, k.width, CV_8UC1, const_cast<uint8_t*>(image.gray.data()));
  cv::BFMatcher matcher(cv::NORM_HAMMING);

  for (size_t t = 0; t < targets.size(); ++t) {
    const ImageTargetModel& model = *targets[t];
    if (model.points.size() < static_cast<size_t>(settings.minInliers)) continue;
    std::vector<std::vector<cv::DMatch>> knn;
    // The model is the query side and the camera the train side; queryIdx and trainIdx below
    // depend on this order.
    matcher.knnMatch(model.descriptors, cameraDescriptors, knn, 2);
    std::vector<cv::Point2f> onPicture, inCamera;
    for (const auto& m : knn) {
      // Ratio test: with 0.8 and a second-best distance of 50, a best distance of 30 is kept and
      // 40 or more is dropped as ambiguous.
      if (m.size() < 2 || m[0].distance >= settings.ratio * m[1].distance) continue;
      onPicture.push_back(model.points[m[0].queryIdx]);
      const engine::Vector2 p = _features.keypoints[m[0].trainIdx];
      inCamera.emplace_back(p.x, p.y);
    }
    if (onPicture.size() < static_cast<size_t>(settings.minInliers)) continue;
    std::vector<uint8_t> mask;
    cv::Mat h = cv::findHomography(onPicture, inCamera, cv::RANSAC, settings.reprojectionPixels, mask, 2000, 0.995);
    if (h.empty()) continue;
    int inliers = cv::countNonZero(mask);
    // Both limits apply: with the defaults, 40 matches need 15 inliers (the share alone would ask
    // 12), while 60 matches need 18.
    if (inliers < settings.minInliers || inliers < settings.minInlierShare * static_cast<float>(onPicture.size()))
      continue;

    // The picture's outline must be a convex quadrilateral of some size, facing the camera.
    const float hw = model.physicalSize.x * 0.5f, hh = model.physicalSize.y * 0.5f;
    // Clockwise on screen from the top left, so a mirrored outline gets a negative area and fails
    // the minimum below.
    std::vector<cv::Point2f> corners{{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}, outline;
    cv::perspectiveTransform(corners, outline, h);
    if (!Convex(outline) || QuadArea(outline) < settings.minAreaPixels) continue;

    // Pose from sub-pixel points where refinement succeeds, else from the keypoint inliers, in
    // OpenCV's camera frame (x right, y down, z forward) with normalised image coordinates.
    PointPairs pairs = RefineHomography(model, cameraGrey, h);
    if (pairs.onPicture.empty())
      for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) {
          pairs.onPicture.push_back(onPicture[i]);
          pairs.inCamera.push_back(inCamera[i]);
        }
    std::vector<cv::Point3f> object;
    std::vector<cv::Point2f> normalised;
    for (size_t i = 0; i < pairs.onPicture.size(); ++i) {
      object.emplace_back(pairs.onPicture[i].x, pairs.onPicture[i].y, 0.0f);
      // The half pixel moves from centres at whole numbers to pixel edges at whole numbers.
      // Dividing by depth puts the point on the plane z = 1, and negating y returns to OpenCV's y
      // down.
      Vector3 d = image.Unproject(pairs.inCamera[i].x + 0.5f, pairs.inCamera[i].y + 0.5f, 1.0f);
      normalised.emplace_back(d.x / d.z, -d.y / d.z);
    }
    cv::Mat rvec, tvec;
    // The points are already normalised, so the camera matrix is the identity.
    const cv::Mat unitK = cv::Mat::eye(3, 3, CV_64F);
    // IPPE requires coplanar object points, which z = 0 for each of them guarantees; the result
    // then seeds the iterative refinement.
    if (!cv::solvePnP(object, normalised, unitK, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE)) continue;
    cv::solvePnPRefineLM(object, normalised, unitK, cv::noArray(), rvec, tvec);
    cv::Mat r;
    cv::Rodrigues(rvec, r);
    if (tvec.at<double>(2) <= 0.0) continue;
    // Engine camera = OpenCV camera with y flipped. The picture's right is its x, its up is its
    // −y, and towards the viewer is its −z.
    auto column = [&](double x, double y, double z) {
      cv::Mat v = r * (cv::Mat_<double>(3, 1) << x, y, z);
      return Vector3(static_cast<float>(v.at<double>(0)), static_cast<float>(-v.at<double>(1)),
                     static_cast<float>(v.at<double>(2)));
    };
    // For an unrotated picture (r = identity) these are (1,0,0), (0,0,-1) and (0,1,0). Placed in
    // the order x, y, z they form a proper rotation.
    Vector3 right = column(1, 0, 0), towardsViewer = column(0, 0, -1), up = column(0, -1, 0);
    // It must face the camera: its front normal points back towards the camera.
    Vector3 origin(static_cast<float>(tvec.at<double>(0)), static_cast<float>(-tvec.at<double>(1)),
                   static_cast<float>(tvec.at<double>(2)));
    // With the picture at (0,0,2) and its normal (0,0,-1) the product is -2 and it is kept; zero
    // or more means edge-on or seen from behind.
    if (Vector3::Dot(towardsViewer, origin) >= 0.0f) continue;
    Matrix4x4 pose = Matrix4x4::identity();
    for (int row = 0; row < 3; ++row) {
      pose(row, 0) = right[row];
      pose(row, 1) = towardsViewer[row];
      pose(row, 2) = up[row];
      pose(row, 3) = origin[row];
    }
    found.push_back({t, pose, inliers, outline});
  }
  return found;
}

}  // namespace arplatform

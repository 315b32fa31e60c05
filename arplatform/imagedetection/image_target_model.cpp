#include "arplatform/imagedetection/image_target_model.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "arplatform/vision/cv_image.h"

namespace arplatform {

using engine::Matrix4x4;
using engine::Vector3;

namespace {

// Reference pictures are described at this size along their long side; ORB's pyramid then finds
// them down to about a third of it in the camera image.
constexpr int kModelLongSide = 400;

float QuadArea(const std::vector<cv::Point2f>& q) {
  float a = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    const cv::Point2f& p = q[i];
    const cv::Point2f& n = q[(i + 1) % q.size()];
    a += p.x * n.y - n.x * p.y;
  }
  return 0.5f * a;
}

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

}  // namespace

ImageTargetModel BuildImageTargetModel(const cv::Mat& uprightGrey, engine::Vector2 physicalSize) {
  ImageTargetModel model;
  model.physicalSize = physicalSize;
  if (uprightGrey.empty()) return model;
  const double scale = static_cast<double>(kModelLongSide) / std::max(uprightGrey.cols, uprightGrey.rows);
  cv::Mat resized;
  cv::resize(uprightGrey, resized, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
  auto orb = vision::MakeOrb({.maxFeatures = 500});
  std::vector<cv::KeyPoint> keypoints;
  orb->detectAndCompute(resized, cv::noArray(), keypoints, model.descriptors);
  const float metresPerPixelX = physicalSize.x / static_cast<float>(resized.cols);
  const float metresPerPixelY = physicalSize.y / static_cast<float>(resized.rows);
  for (const auto& k : keypoints)
    model.points.emplace_back((k.pt.x + 0.5f - resized.cols * 0.5f) * metresPerPixelX,
                              (k.pt.y + 0.5f - resized.rows * 0.5f) * metresPerPixelY);
  return model;
}

ImageDetector::ImageDetector() : _orb(vision::MakeOrb({.maxFeatures = 1200})) {}

std::vector<ImageObservation> ImageDetector::Detect(const vision::CameraImage& image,
                                                    const std::vector<const ImageTargetModel*>& targets) {
  std::vector<ImageObservation> found;
  _keypoints.clear();
  if (targets.empty() || image.width <= 0) return found;
  cv::Mat grey = vision::ToGreyMat(image);
  _orb->setMaxFeatures(settings.cameraFeatures);
  _orb->detectAndCompute(grey, cv::noArray(), _keypoints, _descriptors);
  if (_keypoints.size() < static_cast<size_t>(settings.minInliers)) return found;
  cv::BFMatcher matcher(cv::NORM_HAMMING);

  for (size_t t = 0; t < targets.size(); ++t) {
    const ImageTargetModel& model = *targets[t];
    if (model.points.size() < static_cast<size_t>(settings.minInliers)) continue;
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(model.descriptors, _descriptors, knn, 2);
    std::vector<cv::Point2f> onPicture, inCamera;
    for (const auto& m : knn) {
      if (m.size() < 2 || m[0].distance >= settings.ratio * m[1].distance) continue;
      onPicture.push_back(model.points[m[0].queryIdx]);
      inCamera.push_back(_keypoints[m[0].trainIdx].pt);
    }
    if (onPicture.size() < static_cast<size_t>(settings.minInliers)) continue;
    std::vector<uint8_t> mask;
    cv::Mat h = cv::findHomography(onPicture, inCamera, cv::RANSAC, settings.reprojectionPixels, mask, 2000, 0.995);
    if (h.empty()) continue;
    int inliers = cv::countNonZero(mask);
    if (inliers < settings.minInliers || inliers < settings.minInlierShare * static_cast<float>(onPicture.size()))
      continue;

    // The picture's outline must be a convex quadrilateral of some size, facing the camera.
    const float hw = model.physicalSize.x * 0.5f, hh = model.physicalSize.y * 0.5f;
    std::vector<cv::Point2f> corners{{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}, outline;
    cv::perspectiveTransform(corners, outline, h);
    if (!Convex(outline) || QuadArea(outline) < settings.minAreaPixels) continue;

    // Pose from the inliers, in OpenCV's camera frame (x right, y down, z forward) with
    // normalised image coordinates.
    std::vector<cv::Point3f> object;
    std::vector<cv::Point2f> normalised;
    for (size_t i = 0; i < mask.size(); ++i) {
      if (!mask[i]) continue;
      object.emplace_back(onPicture[i].x, onPicture[i].y, 0.0f);
      Vector3 d = image.PixelDirection(inCamera[i].x, inCamera[i].y);
      normalised.emplace_back(d.x / d.z, -d.y / d.z);
    }
    cv::Mat rvec, tvec;
    const cv::Mat k = cv::Mat::eye(3, 3, CV_64F);
    if (!cv::solvePnP(object, normalised, k, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE)) continue;
    cv::solvePnPRefineLM(object, normalised, k, cv::noArray(), rvec, tvec);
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
    Vector3 right = column(1, 0, 0), towardsViewer = column(0, 0, -1), up = column(0, -1, 0);
    // It must face the camera: its front normal points back towards the camera.
    Vector3 origin(static_cast<float>(tvec.at<double>(0)), static_cast<float>(-tvec.at<double>(1)),
                   static_cast<float>(tvec.at<double>(2)));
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

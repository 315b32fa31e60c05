#include "arplatform/markers/code_pose.h"

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <limits>
#include <vector>

namespace arplatform {

namespace {

float Cross(engine::Vector2 a, engine::Vector2 b, engine::Vector2 c) {
  return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

bool IsConvex(const std::array<engine::Vector2, 4>& q) {
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(q[i].x) || !std::isfinite(q[i].y)) return false;
    const float c = Cross(q[i], q[(i + 1) % 4], q[(i + 2) % 4]);
    (c > 0 ? positive : c < 0 ? negative : positive) += 1;
  }
  return positive == 4 || negative == 4;
}

}  // namespace

bool EstimateCodePose(const std::array<engine::Vector2, 4>& corners, float sideMetres,
                      const vision::PinholeIntrinsics& k, engine::Matrix4x4& codeToCamera, float& rmsPixels) {
  if (!(sideMetres > 0) || !std::isfinite(sideMetres) || !k.IsValid() || !IsConvex(corners)) return false;
  const float h = 0.5f * sideMetres;
  // The order the square solver expects; y up in the code's frame.
  const std::vector<cv::Point3f> object = {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}};
  std::vector<cv::Point2f> image;
  for (const auto& c : corners) image.emplace_back(c.x, c.y);
  const cv::Matx33d camera(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  // The square solver gives up to two poses (a flat square seen nearly head-on is ambiguous);
  // each candidate is polished by Levenberg–Marquardt, kept only while it stays in front of the camera,
  // and the one that reprojects best wins.
  std::vector<cv::Mat> rvecs, tvecs;
  try {
    cv::solvePnPGeneric(object, image, camera, cv::noArray(), rvecs, tvecs, false, cv::SOLVEPNP_IPPE_SQUARE);
    // The square solver degenerates for a code straight ahead on the optical axis; the
    // homography-initialised iterative solve covers that case.
    cv::Mat rv, tv;
    if (cv::solvePnP(object, image, camera, cv::noArray(), rv, tv, false, cv::SOLVEPNP_ITERATIVE))
      rvecs.push_back(rv), tvecs.push_back(tv);
  } catch (const cv::Exception&) {
    return false;
  }
  auto error = [&](const cv::Mat& rv, const cv::Mat& tv) {
    std::vector<cv::Point2f> back;
    cv::projectPoints(object, rv, tv, camera, cv::noArray(), back);
    double sum = 0;
    for (size_t i = 0; i < 4; ++i) sum += std::pow(cv::norm(back[i] - image[i]), 2);
    return std::sqrt(sum / 4);
  };
  cv::Mat rvec, tvec;
  double best = std::numeric_limits<double>::max();
  for (size_t i = 0; i < rvecs.size(); ++i) {
    cv::Mat rv = rvecs[i].clone(), tv = tvecs[i].clone();
    if (!(tv.at<double>(2) > 0)) continue;
    double e = error(rv, tv);
    cv::Mat rr = rv.clone(), tr = tv.clone();
    try {
      cv::solvePnPRefineLM(object, image, camera, cv::noArray(), rr, tr);
      const double er = error(rr, tr);
      if (tr.at<double>(2) > 0 && std::isfinite(er) && er <= e) rv = rr, tv = tr, e = er;
    } catch (const cv::Exception&) {
    }
    if (e < best) best = e, rvec = rv, tvec = tv;
  }
  if (rvec.empty()) return false;
  rmsPixels = static_cast<float>(best);
  cv::Matx33d r;
  cv::Rodrigues(rvec, r);
  const cv::Vec3d t(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2));

  // OpenCV's camera has y down; the engine's camera has y up. Its object frame has z out of the
  // code's face; ours has z into it. Flipping both keeps the rotation proper.
  const double flipY[3] = {1, -1, 1}, flipZ[3] = {1, 1, -1};
  codeToCamera = engine::Matrix4x4::identity();
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) codeToCamera(row, col) = static_cast<float>(flipY[row] * r(row, col) * flipZ[col]);
    codeToCamera(row, 3) = static_cast<float>(flipY[row] * t[row]);
  }
  return true;
}

}  // namespace arplatform

// Sub-pixel refinement of a detected picture's homography. ORB keypoints are found on pyramid
// levels and sit a pixel or more off, which tilts a planar pose by several degrees. Once a
// homography is known, the reference picture is warped into the camera image with it, and small
// patches around the picture's corners are matched there by normalised cross-correlation (gain
// and offset of the camera's lighting do not matter) to sub-pixel positions; the homography is
// then fitted again to those many precise points. Two passes converge.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace arplatform {

struct ImageTargetModel;

struct PointPairs {
  std::vector<cv::Point2f> onPicture;  // metres from the picture's centre, y down
  std::vector<cv::Point2f> inCamera;   // camera pixels, pixel centres at whole numbers
};

// `homography` maps picture metres to camera pixels and is replaced by the refined one. Returns
// the refined point pairs; empty (and `homography` untouched) when too few patches matched.
PointPairs RefineHomography(const ImageTargetModel& model, const cv::Mat& cameraGrey, cv::Mat& homography);

}  // namespace arplatform

// ImageTargetModel and ImageDetector: finding reference pictures in a camera image by their
// looks. A target model holds a picture's ORB keypoints (positions on the printed picture, in
// metres) and descriptors. The detector finds ORB keypoints in the camera image, matches them
// against every target (nearest two neighbours, ratio test), fits a homography with RANSAC, checks
// that the picture shows large and undistorted enough, and solves the picture's pose from the
// inlier points (planar PnP, refined).
// The homography is refined to sub-pixel accuracy first (homography_refinement.h). Nothing but pixels decides: a picture no poster shows is
// never found, and a poster showing another picture does not match.
#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

#include "arplatform/vision/camera_image.h"
#include "arplatform/vision/image_features.h"
#include "engine/core/matrix4x4.h"
#include "engine/core/vector2.h"
#include "engine/render/texture.h"

namespace arplatform {

struct ImageTargetModel {
  // Keypoint positions on the picture, metres from its centre, x right and y down (image rows).
  std::vector<cv::Point2f> points;
  cv::Mat descriptors;  // one ORB row per point
  engine::Vector2 physicalSize;
  // The grey picture the features came from, its scale, and well-textured corners on it (pixels,
  // centres at whole numbers) where detections are refined to sub-pixel accuracy.
  cv::Mat picture;
  engine::Vector2 metresPerPixel;
  std::vector<cv::Point2f> refinementPoints;
};

// `uprightGrey`: 8-bit grey picture, top row first, standing upright.
ImageTargetModel BuildImageTargetModel(const cv::Mat& uprightGrey, engine::Vector2 physicalSize);
// 8-bit grey of an RGBA8 texture (rows bottom to top), top row first.
cv::Mat GreyOfTexture(const engine::Texture2D& texture);

struct ImageDetectorSettings {
  int cameraFeatures = 1200;    // ORB keypoints sought in the camera image
  float ratio = 0.8f;           // nearest / second-nearest descriptor distance
  int minInliers = 15;          // homography inliers for a detection
  float minInlierShare = 0.3f;  // of the matches that passed the ratio test
  float reprojectionPixels = 3.0f;
  float minAreaPixels = 1600.0f;  // the picture's outline in the camera image (40 × 40)
};

struct ImageObservation {
  size_t target = 0;  // index into the targets given to Detect
  // The picture's pose in the engine's camera space: x along the picture's width (to its right),
  // y out of its face towards the viewer, z up the picture; origin at its centre.
  engine::Matrix4x4 cameraFromImage = engine::Matrix4x4::identity();
  int inliers = 0;
  std::vector<cv::Point2f> outline;  // the picture's corners in the camera image, pixels
};

class ImageDetector {
 public:
  ImageDetectorSettings settings;

  std::vector<ImageObservation> Detect(const vision::CameraImage& image,
                                       const std::vector<const ImageTargetModel*>& targets);
  // Keypoints found in the last camera image.
  size_t lastKeypointCount() const { return _features.size(); }

 private:
  vision::ImageFeatures _features;
};

}  // namespace arplatform

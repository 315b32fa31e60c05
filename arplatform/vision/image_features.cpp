/*
 * Runs OpenCV's ORB over a grey picture and copies the result into plain vectors, so callers need
 * no OpenCV types. Position, size and descriptor of a keypoint share one index.
 */
#include "arplatform/vision/image_features.h"

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

namespace arplatform::vision {

ImageFeatures ExtractFeatures(const uint8_t* gray, int width, int height, const FeatureSettings& settings) {
  ImageFeatures out;
  if (gray == nullptr || width < 32 || height < 32) return out;
  // Wraps the caller's pixels without copying; rows must be tightly packed. The cast only
  // satisfies the constructor, as detection just reads the image.
  cv::Mat image(height, width, CV_8UC1, const_cast<uint8_t*>(gray));
  auto orb = cv::ORB::create(settings.maxFeatures, settings.scaleFactor, settings.pyramidLevels, 19, 0, 2,
                             cv::ORB::HARRIS_SCORE, 31, settings.fastThreshold);
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  orb->detectAndCompute(image, cv::noArray(), keypoints, descriptors);
  // No keypoints means no descriptor matrix; the width check keeps the fixed-size copies below
  // within each row.
  if (descriptors.empty() || descriptors.cols != kDescriptorBytes) return out;
  out.keypoints.reserve(keypoints.size());
  out.sizes.reserve(keypoints.size());
  out.descriptors.resize(keypoints.size() * kDescriptorBytes);
  for (size_t i = 0; i < keypoints.size(); ++i) {
    out.keypoints.push_back({keypoints[i].pt.x, keypoints[i].pt.y});
    out.sizes.push_back(keypoints[i].size);
    std::memcpy(out.descriptors.data() + i * kDescriptorBytes, descriptors.ptr<uint8_t>(static_cast<int>(i)),
                kDescriptorBytes);
  }
  return out;
}

}  // namespace arplatform::vision

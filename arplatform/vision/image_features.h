// ImageFeatures: ORB keypoints and their 32-byte binary descriptors of a grey picture (OpenCV's
// features2d), the one feature kind the platform's image services share. Extraction is
// deterministic: the same picture gives the same features on every run and machine.
//
//   vision::ImageFeatures f = vision::ExtractFeatures(image.gray.data(), w, h, {.maxFeatures = 1500});
//   for (size_t i = 0; i < f.size(); ++i) ... f.keypoints[i] ... f.Descriptor(i) ...
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/vector2.h"

namespace arplatform::vision {

constexpr int kDescriptorBytes = 32;

struct FeatureSettings {
  int maxFeatures = 1500;
  int pyramidLevels = 8;
  float scaleFactor = 1.2f;
  int fastThreshold = 12;
};

struct ImageFeatures {
  std::vector<engine::Vector2> keypoints;  // pixel positions, rows from the top
  std::vector<float> sizes;                // keypoint diameters in pixels
  std::vector<uint8_t> descriptors;        // kDescriptorBytes per keypoint

  size_t size() const { return keypoints.size(); }
  const uint8_t* Descriptor(size_t i) const { return descriptors.data() + i * kDescriptorBytes; }
};

// Features of a width × height grey picture (row-major from the top row). A picture smaller than
// 32 pixels on a side gives none.
ImageFeatures ExtractFeatures(const uint8_t* gray, int width, int height, const FeatureSettings& settings = {});

}  // namespace arplatform::vision

/*
 * Turns JPEG data into an immutable reference image. The path overload reads the file and passes
 * its bytes to the memory overload, which checks the width, decodes the picture, turns a grey
 * version upright, derives the physical height from that and builds the detector's model. Read and
 * decode errors are rethrown as ARReferenceImageError, so a caller has one type to catch for them.
 */
#include "arplatform/imagedetection/ar_reference_image.h"

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/core/format.h"
#include "engine/core/text_file.h"
#include "engine/render/jpeg_reader.h"

namespace arplatform {

const char* ToString(ImageOrientation o) {
  switch (o) {
    case ImageOrientation::Up:
      return "Up";
    case ImageOrientation::Down:
      return "Down";
    case ImageOrientation::Left:
      return "Left";
    case ImageOrientation::Right:
      return "Right";
  }
  return "Up";
}

namespace {

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// JPEG files larger than this are refused before they are read whole.
constexpr size_t kMaxFileBytes = 64u << 20;

}  // namespace

std::shared_ptr<ARReferenceImage> ARReferenceImageFactory::Create(const std::string& name, const std::string& filePath,
                                                                  float physicalWidth, ImageOrientation orientation) {
  const std::string what = "Cannot create reference image " + Quoted(name) + " from '" + filePath + "': ";
  if (filePath.empty()) throw ARReferenceImageError(what + "no path given");
  std::string bytes;
  try {
    // The limit, 64u << 20, is 67,108,864 bytes.
    bytes = engine::ReadTextFile(filePath, kMaxFileBytes);
  } catch (const engine::FileReadError& e) {
    throw ARReferenceImageError(what + e.reason());
  }
  try {
    return Create(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), physicalWidth, orientation);
  } catch (const ARReferenceImageError& e) {
    // The inner message already names the image, so only the path is appended; putting `what` in
    // front would name the image twice.
    throw ARReferenceImageError(std::string(e.what()) + " (read from '" + filePath + "')");
  }
}

std::shared_ptr<ARReferenceImage> ARReferenceImageFactory::Create(const std::string& name, const uint8_t* bytes,
                                                                  size_t length, float physicalWidth,
                                                                  ImageOrientation orientation) {
  const std::string what = "Cannot create reference image " + Quoted(name) + ": ";
  // NaN compares false with everything, so `<= 0.0f` alone would let it through; isfinite stops
  // it, and infinity too.
  if (!std::isfinite(physicalWidth) || physicalWidth <= 0.0f)
    throw ARReferenceImageError(what + "the physical width must be a positive number of metres (it is " +
                                engine::fmtx::General(physicalWidth) + ")");
  engine::TexturePtr picture;
  try {
    picture = engine::DecodeJpeg(bytes, length, name);
  } catch (const engine::JpegError& e) {
    throw ARReferenceImageError(what + e.what());
  }
  // The constructor is private and open only to this friend class, so std::make_shared could not
  // call it.
  auto image = std::shared_ptr<ARReferenceImage>(new ARReferenceImage());
  image->_name = name;
  image->_orientation = orientation;
  image->_picture = picture;
  cv::Mat grey = GreyOfTexture(*picture);
  switch (orientation) {
    case ImageOrientation::Up:
      break;
    case ImageOrientation::Down:
      cv::rotate(grey, grey, cv::ROTATE_180);
      break;
    case ImageOrientation::Left:
      // For Left the picture's top lies at the stored left side, and a clockwise quarter turn
      // brings that side to the top.
      cv::rotate(grey, grey, cv::ROTATE_90_CLOCKWISE);
      break;
    case ImageOrientation::Right:
      cv::rotate(grey, grey, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
  }
  // Taken after the turn, so the width is that of the upright picture: 400 × 300 stored pixels
  // with Left become 300 × 400, and a width of 0.45 m gives a height of 0.6 m.
  const float aspect = static_cast<float>(grey.rows) / static_cast<float>(grey.cols);
  image->_physicalSize = {physicalWidth, physicalWidth * aspect};
  // A finite width can still overflow here when the picture is taller than wide: 3e38 times an
  // aspect of 2 exceeds the float range.
  if (!std::isfinite(image->_physicalSize.y))
    throw ARReferenceImageError(what + "the physical width is too large");
  image->_model = BuildImageTargetModel(grey, image->_physicalSize);
  return image;
}

}  // namespace arplatform

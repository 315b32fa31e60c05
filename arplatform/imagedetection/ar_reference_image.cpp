#include "arplatform/imagedetection/ar_reference_image.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <opencv2/core.hpp>

#include "arplatform/imagedetection/jpeg_reader.h"
#include "engine/core/format.h"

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

}  // namespace

std::shared_ptr<ARReferenceImage> ARReferenceImageFactory::Create(const std::string& name, const std::string& filePath,
                                                                  float physicalWidth, ImageOrientation orientation) {
  const std::string what = "Cannot create reference image " + Quoted(name) + " from '" + filePath + "': ";
  std::error_code ec;
  if (filePath.empty()) throw ARReferenceImageError(what + "no path given");
  if (!std::filesystem::exists(filePath, ec)) throw ARReferenceImageError(what + "no such file");
  if (std::filesystem::is_directory(filePath, ec)) throw ARReferenceImageError(what + "it is a folder");
  std::ifstream file(filePath, std::ios::binary);
  if (!file) throw ARReferenceImageError(what + std::strerror(errno));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw ARReferenceImageError(what + "the file cannot be read");
  try {
    return Create(name, bytes.data(), bytes.size(), physicalWidth, orientation);
  } catch (const ARReferenceImageError& e) {
    throw ARReferenceImageError(std::string(e.what()) + " (read from '" + filePath + "')");
  }
}

std::shared_ptr<ARReferenceImage> ARReferenceImageFactory::Create(const std::string& name, const uint8_t* bytes,
                                                                  size_t length, float physicalWidth,
                                                                  ImageOrientation orientation) {
  const std::string what = "Cannot create reference image " + Quoted(name) + ": ";
  if (!std::isfinite(physicalWidth) || physicalWidth <= 0.0f)
    throw ARReferenceImageError(what + "the physical width must be a positive number of metres (it is " +
                                engine::fmtx::General(physicalWidth) + ")");
  engine::TexturePtr picture;
  try {
    picture = DecodeJpeg(bytes, length, name);
  } catch (const JpegError& e) {
    throw ARReferenceImageError(what + e.what());
  }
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
      cv::rotate(grey, grey, cv::ROTATE_90_CLOCKWISE);
      break;
    case ImageOrientation::Right:
      cv::rotate(grey, grey, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
  }
  const float aspect = static_cast<float>(grey.rows) / static_cast<float>(grey.cols);
  image->_physicalSize = {physicalWidth, physicalWidth * aspect};
  if (!std::isfinite(image->_physicalSize.y))
    throw ARReferenceImageError(what + "the physical width is too large");
  image->_model = BuildImageTargetModel(grey, image->_physicalSize);
  return image;
}

}  // namespace arplatform

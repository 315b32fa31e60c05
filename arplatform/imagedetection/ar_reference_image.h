// ARReferenceImage: a picture that image detection looks for, with its name, its physical size
// (metres; the height follows from the width and the picture's aspect) and its orientation (how
// the picture must be turned to stand upright). Immutable once made and shared by the image sets
// and anchors that hold it (std::shared_ptr); its features for the detector are computed once, when
// it is made.
//
// Made from JPEG data only, decoded for real; bad input is an ARReferenceImageError that names
// the image (and the path), and no image is made:
//
//   auto image = ARReferenceImageFactory::Create("poster", "/tmp/poster.jpg", 0.5f, ImageOrientation::Up);
//   auto other = ARReferenceImageFactory::Create("logo", bytes.data(), bytes.size(), 0.2f, ImageOrientation::Up);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "arplatform/imagedetection/image_target_model.h"
#include "engine/core/vector2.h"
#include "engine/render/texture.h"

namespace arplatform {

// Up: the picture stands as stored. Down: it is stored upside down. Left / Right: its top
// points to the stored picture's left / right side.
enum class ImageOrientation { Up, Down, Left, Right };
const char* ToString(ImageOrientation orientation);

class ARReferenceImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ARReferenceImage {
 public:
  const std::string& name() const { return _name; }
  // Width and height of the printed picture in metres, upright.
  engine::Vector2 physicalSize() const { return _physicalSize; }
  ImageOrientation orientation() const { return _orientation; }
  // The decoded picture as stored (rows bottom to top).
  const engine::Texture2D& picture() const { return *_picture; }
  // What the detector matches against.
  const ImageTargetModel& targetModel() const { return _model; }

 private:
  friend class ARReferenceImageFactory;
  ARReferenceImage() = default;

  std::string _name;
  engine::Vector2 _physicalSize;
  ImageOrientation _orientation = ImageOrientation::Up;
  engine::TexturePtr _picture;
  ImageTargetModel _model;
};

class ARReferenceImageFactory {
 public:
  // From a JPEG file.
  static std::shared_ptr<ARReferenceImage> Create(const std::string& name, const std::string& filePath,
                                                  float physicalWidth, ImageOrientation orientation);
  // From JPEG bytes in memory (`length` of them).
  static std::shared_ptr<ARReferenceImage> Create(const std::string& name, const uint8_t* bytes, size_t length,
                                                  float physicalWidth, ImageOrientation orientation);
};

}  // namespace arplatform

// ARImageAnchor: a reference image the session has detected in the camera image. Its transform
// puts the printed picture's centre at the origin with x along its width (to its right), y out of
// its face and z up the picture, so a unit plane in the anchor's x–z plane scaled by the
// reference image's physical width and height covers the picture exactly. The session refines
// the pose as it sees the picture again (anchors updated) and removes the anchor when no enabled
// image set holds its image any more.
#pragma once

#include <memory>

#include "arplatform/ar_anchor.h"
#include "arplatform/imagedetection/ar_reference_image.h"

namespace arplatform {

class ARImageAnchor final : public ARAnchor {
 public:
  ARImageAnchor(engine::Guid identifier, std::shared_ptr<const ARReferenceImage> image,
                const engine::Matrix4x4& transform)
      : ARAnchor(identifier, AnchorType::Image, transform), _image(std::move(image)) {}

  const ARReferenceImage& referenceImage() const { return *_image; }
  const std::shared_ptr<const ARReferenceImage>& sharedReferenceImage() const { return _image; }

 private:
  std::shared_ptr<const ARReferenceImage> _image;
};

}  // namespace arplatform

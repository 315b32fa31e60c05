// Makes its object follow an AR anchor's pose, with a fixed offset in the anchor's frame.
// Applied once per frame after every per-frame update; scale is left alone.
#pragma once

#include <memory>

#include "arplatform/ar_anchor.h"
#include "engine/scene/application.h"

namespace Korvel::TORVExamples {

class ARAnchorAttachment : public engine::Behaviour<ARAnchorAttachment> {
 public:
  // The anchor to follow; none leaves the object where it is.
  std::shared_ptr<arplatform::ARAnchor> AttachedAnchor;
  engine::Matrix4x4 Offset = engine::Matrix4x4::identity();

  void LateUpdate() override;
};

}  // namespace Korvel::TORVExamples

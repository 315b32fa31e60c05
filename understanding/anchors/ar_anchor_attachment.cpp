/*
 * Recomputes the pose from anchor and offset, so an object follows when its anchor's transform
 * changes.
 */
#include "understanding/anchors/ar_anchor_attachment.h"

namespace Korvel::TORVExamples {

void ARAnchorAttachment::LateUpdate() {
  if (!AttachedAnchor) return;
  engine::Matrix4x4 m = AttachedAnchor->transform() * Offset;
  transform().position(m.GetPosition());
  transform().rotation(m.rotation());
}

}  // namespace Korvel::TORVExamples

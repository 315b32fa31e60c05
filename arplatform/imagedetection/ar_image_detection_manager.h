// ARImageDetectionManager: a scene component that runs image detection on the current session
// while its features are enabled (the component is enabled). Its image set is the reference
// images it looks for: set in the scene (`imageSet` before the component wakes) or changed by
// code with AddImage / RemoveImage at any time, enabled or not. Detected images are reported by
// the session as ARImageAnchors (anchors added, updated, removed); an image taken out of every
// enabled set has its anchor removed at the next platform-event step, and one put back is found
// again when the camera sees it.
//
//   auto* images = object->AddComponent<ARImageDetectionManager>();
//   images->AddImage(ARReferenceImageFactory::Create("poster", path, 0.6f, ImageOrientation::Up));
//   images->DisableFeatures();   // stops looking; its anchors go at the next step
#pragma once

#include <memory>
#include <vector>

#include "arplatform/imagedetection/ar_reference_image.h"
#include "arplatform/session_follower.h"
#include "engine/scene/component.h"
#include "engine/scene/transient.h"

namespace arplatform {

class ARImageDetectionManager : public engine::Behaviour<ARImageDetectionManager> {
 public:
  using ImageList = std::vector<std::shared_ptr<ARReferenceImage>>;

  // The images looked for, as the scene sets them.
  ImageList imageSet;

  bool featuresEnabled() const { return enabled(); }
  void EnableFeatures() { enabled(true); }
  void DisableFeatures() { enabled(false); }

  // Adds an image (once; a repeat is ignored) / removes it (absent: ignored). Null is ignored.
  void AddImage(const std::shared_ptr<ARReferenceImage>& image);
  void RemoveImage(const std::shared_ptr<ARReferenceImage>& image);
  bool ContainsImage(const std::shared_ptr<ARReferenceImage>& image) const;
  ARSession* session() const { return _follower.session(); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  void Wire();
  void Publish();

  engine::Transient<SessionFollower> _follower;
};

}  // namespace arplatform

/*
 * Hands the component's image list to the current session's image tracking, using the component's
 * address as the key. When the follower reports another session, the set is released from the old
 * one and published to the new; each edit publishes the whole list again.
 */
#include "arplatform/imagedetection/ar_image_detection_manager.h"

#include <algorithm>

#include "arplatform/imagedetection/image_tracking.h"

namespace arplatform {

void ARImageDetectionManager::Wire() {
  _follower.onSessionChanged = [this](ARSession* previous, ARSession* next) {
    if (previous && previous->state() != ARSessionState::Disposed) previous->imageTracking().Release(this);
    if (next) Publish();
  };
}

void ARImageDetectionManager::OnEnable() {
  // Wired before Start, so no session change reported from there on is missed.
  Wire();
  _follower.Start(app());
}

void ARImageDetectionManager::OnDisable() {
  // Done before Stop, while the follower still names the session.
  if (ARSession* s = _follower.session(); s && s->state() != ARSessionState::Disposed) s->imageTracking().Release(this);
  _follower.Stop();
}

void ARImageDetectionManager::Publish() {
  ARSession* s = _follower.session();
  // The edit is already in imageSet and goes out with the next Publish.
  if (s == nullptr || !enabled()) return;
  s->imageTracking().SetImages(this, {imageSet.begin(), imageSet.end()});
}

void ARImageDetectionManager::AddImage(const std::shared_ptr<ARReferenceImage>& image) {
  if (!image || ContainsImage(image)) return;
  imageSet.push_back(image);
  Publish();
}

void ARImageDetectionManager::RemoveImage(const std::shared_ptr<ARReferenceImage>& image) {
  auto it = std::find(imageSet.begin(), imageSet.end(), image);
  if (it == imageSet.end()) return;
  imageSet.erase(it);
  Publish();
}

bool ARImageDetectionManager::ContainsImage(const std::shared_ptr<ARReferenceImage>& image) const {
  return std::find(imageSet.begin(), imageSet.end(), image) != imageSet.end();
}

}  // namespace arplatform

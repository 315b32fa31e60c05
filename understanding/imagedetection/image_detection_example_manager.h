// The image-detection sample: two image-detection managers, one whose set the scene fills (the
// inspector-created manager) and one that this component fills at start (the code-created
// manager) with a picture written to the app's temporary cache folder and loaded from its path,
// and a picture loaded from JPEG bytes in memory. Every detected image gets a copy of the plane
// template in its image's colour, sized to the printed picture and following the anchor as its
// pose refines; it goes when the platform removes the anchor. Three buttons switch the managers
// (never both on through the buttons) and take the byte-buffer image out of the code-created set
// or put it back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "arplatform/ar_session.h"
#include "arplatform/imagedetection/ar_image_anchor.h"
#include "arplatform/imagedetection/ar_image_detection_manager.h"
#include "engine/core/color.h"
#include "engine/scene/component.h"
#include "engine/scene/transient.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

class ImageDetectionExampleManager : public engine::Behaviour<ImageDetectionExampleManager> {
 public:
  engine::Ref<engine::GameObject> _plane;  // copied for each detected image
  // Image detection managers
  engine::Ref<arplatform::ARImageDetectionManager> _inspectorImageDetectionManager;
  engine::Ref<arplatform::ARImageDetectionManager> _codeImageDetectionManager;
  // Images to manually add
  std::vector<uint8_t> _filePathImageBytes;
  float _filePathImagePhysicalSize = 0.9f;
  std::vector<uint8_t> _byteBufferImageBytes;
  float _byteBufferImagePhysicalSize = 0.45f;
  // Controls
  engine::Ref<engine::Button> _toggleCodeImageManagerButton;
  engine::Ref<engine::Button> _toggleInspectorImageManagerButton;
  engine::Ref<engine::Button> _toggleYetiButton;

  void Start() override;
  void OnDestroy() override;

  // Button handlers.
  void ToggleYetiImage();
  void ToggleInspectorImageManager();
  void ToggleCodeImageManager();

  void SetupCodeImageDetectionManager();
  void UpdateButtonText();
  static std::string BoolText(bool currentCondition) { return currentCondition ? "Disable" : "Enable"; }
  // Colours the first mesh renderer of `plane` or its children by the image's name.
  static void SetPlaneColor(engine::GameObject& plane, const std::string& imageName);
  static engine::Color ImageColor(const std::string& imageName);

  const std::shared_ptr<arplatform::ARReferenceImage>& yetiImage() const { return _yetiImage; }
  bool yetiImageInImageSet() const { return _yetiImageInImageSet; }
  // The plane placed for an anchor, or null.
  engine::GameObject* PlaneFor(const engine::Guid& anchorIdentifier) const;
  size_t detectedImageCount() const { return _detectedImages.size(); }

 private:
  void SetupSession(const std::shared_ptr<arplatform::ARSession>& session);
  void OnAnchorsAdded(const arplatform::ARSession::AnchorList& anchors);
  void OnAnchorsUpdated(const arplatform::ARSession::AnchorList& anchors);
  void OnAnchorsRemoved(const arplatform::ARSession::AnchorList& anchors);
  void UpdatePlaneTransform(const arplatform::ARImageAnchor& anchor);
  void BindButton(const engine::Ref<engine::Button>& button, void (ImageDetectionExampleManager::*handler)(),
                  engine::Ref<engine::Text>& text);

  engine::Ref<engine::Text> _toggleCodeImageManagerButtonText;
  engine::Ref<engine::Text> _toggleInspectorImageManagerButtonText;
  engine::Ref<engine::Text> _toggleYetiButtonText;
  engine::Transient<std::shared_ptr<arplatform::ARReferenceImage>> _yetiImage;
  bool _yetiImageInImageSet = true;
  engine::Transient<std::unordered_map<engine::Guid, engine::Ref<engine::GameObject>>> _detectedImages;
  engine::Transient<engine::Subscription> _sessionInitialized;
  engine::SubscriptionSet _subscriptions;
};

}  // namespace Korvel::TORVExamples

/*
 * Connects the session, the buttons and the two detection managers. Start subscribes to new
 * sessions, binds the buttons, makes the reference images and then writes the labels, which need
 * the Text that BindButton found. Anchor events drive _detectedImages, the map from anchor
 * identifier to plane: an added image anchor gets an entry, an update moves its plane, and a
 * removal destroys the plane and erases the entry. The handlers capture this, so OnDestroy drops
 * both the session subscription and the set that holds the rest.
 */
#include "understanding/imagedetection/image_detection_example_manager.h"

#include <filesystem>
#include <map>

#include "arplatform/ar_session_factory.h"
#include "engine/core/text_file.h"
#include "engine/render/mesh_renderer.h"

using namespace engine;
using namespace arplatform;

namespace Korvel::TORVExamples {

namespace {

const std::map<std::string, Color>& ImageColors() {
  // Built once, on the first call; the keys must match the names given to the reference images
  // exactly.
  static const std::map<std::string, Color> colors = {
      {"byteBufferImage", Color(1, 0, 0, 1)},
      {"filePathImage", Color(0, 1, 0, 1)},
      {"crowd", Color(0, 0, 1, 1)},
  };
  return colors;
}

}  // namespace

Color ImageDetectionExampleManager::ImageColor(const std::string& imageName) {
  auto it = ImageColors().find(imageName);
  // A name that is not in the table gives opaque black.
  return it == ImageColors().end() ? Color(0, 0, 0, 1) : it->second;
}

void ImageDetectionExampleManager::Start() {
  _sessionInitialized = app().Service<ARSessionFactory>().sessionInitialized().Subscribe(
      [this](const std::shared_ptr<ARSession>& s) { SetupSession(s); });
  BindButton(_toggleYetiButton, &ImageDetectionExampleManager::ToggleYetiImage, _toggleYetiButtonText);
  BindButton(_toggleInspectorImageManagerButton, &ImageDetectionExampleManager::ToggleInspectorImageManager,
             _toggleInspectorImageManagerButtonText);
  BindButton(_toggleCodeImageManagerButton, &ImageDetectionExampleManager::ToggleCodeImageManager,
             _toggleCodeImageManagerButtonText);
  SetupCodeImageDetectionManager();
  UpdateButtonText();
}

void ImageDetectionExampleManager::BindButton(const Ref<Button>& button, void (ImageDetectionExampleManager::*handler)(),
                                              Ref<Text>& text) {
  Button* b = button.get();
  // Without a button the text reference stays empty, and UpdateButtonText skips an empty one, so a
  // scene may leave out a button.
  if (b == nullptr) return;
  // The member pointer is captured by value because the parameter is gone by the time a click
  // arrives.
  _subscriptions.Add(b->onClick.Subscribe([this, handler] { (this->*handler)(); }));
  text = Ref<Text>(b->gameObject().GetComponentInChildren<Text>());
}

void ImageDetectionExampleManager::SetupCodeImageDetectionManager() {
  // Each image is made on its own, so one bad picture leaves the other detectable.
  std::shared_ptr<ARReferenceImage> filePathImage;
  try {
    const std::string path = (std::filesystem::path(app().temporaryCachePath()) / "filePathImage.jpg").string();
    // This image is made from a path, so its bytes have to be on disk before the factory call
    // below.
    WriteFileBytes(path, _filePathImageBytes.data(), _filePathImageBytes.size());
    filePathImage = ARReferenceImageFactory::Create("filePathImage", path, _filePathImagePhysicalSize,
                                                    ImageOrientation::Up);
  } catch (const std::exception& e) {
    app().log().Error(e.what());
  }
  try {
    // Kept in a member, unlike the file image, so ToggleYetiImage can take it out of the set and
    // put the same object back.
    _yetiImage = ARReferenceImageFactory::Create("byteBufferImage", _byteBufferImageBytes.data(),
                                                 _byteBufferImageBytes.size(), _byteBufferImagePhysicalSize,
                                                 ImageOrientation::Up);
  } catch (const std::exception& e) {
    app().log().Error(e.what());
  }
  if (ARImageDetectionManager* code = _codeImageDetectionManager.get()) {
    code->AddImage(_yetiImage);
    code->AddImage(filePathImage);
  }
}

void ImageDetectionExampleManager::UpdateButtonText() {
  auto set = [](Ref<Text>& text, const std::string& value) {
    if (Text* t = text.get()) t->text = value;
  };
  const ARImageDetectionManager* inspector = _inspectorImageDetectionManager.get();
  const ARImageDetectionManager* code = _codeImageDetectionManager.get();
  set(_toggleYetiButtonText, BoolText(_yetiImageInImageSet) + " Yeti Image");
  set(_toggleInspectorImageManagerButtonText,
      BoolText(inspector && inspector->featuresEnabled()) + " Inspector Created Manager");
  set(_toggleCodeImageManagerButtonText, BoolText(code && code->featuresEnabled()) + " Code Created Manager");
}

void ImageDetectionExampleManager::ToggleYetiImage() {
  if (ARImageDetectionManager* code = _codeImageDetectionManager.get()) {
    if (_yetiImageInImageSet)
      code->RemoveImage(_yetiImage);
    else
      code->AddImage(_yetiImage);
  }
  _yetiImageInImageSet = !_yetiImageInImageSet;
  UpdateButtonText();
}

namespace {

// Switches `pressed` off when on; otherwise switches `other` off first, then `pressed` on.
void ToggleExclusive(ARImageDetectionManager* pressed, ARImageDetectionManager* other) {
  // Without a manager to switch there is nothing to do, and the other one keeps its state.
  if (pressed == nullptr) return;
  if (pressed->featuresEnabled()) {
    pressed->DisableFeatures();
    return;
  }
  if (other && other->featuresEnabled()) other->DisableFeatures();
  pressed->EnableFeatures();
}

}  // namespace

void ImageDetectionExampleManager::ToggleInspectorImageManager() {
  // The first argument is the manager whose button was pressed; the two handlers differ in this
  // order alone.
  ToggleExclusive(_inspectorImageDetectionManager.get(), _codeImageDetectionManager.get());
  UpdateButtonText();
}

void ImageDetectionExampleManager::ToggleCodeImageManager() {
  ToggleExclusive(_codeImageDetectionManager.get(), _inspectorImageDetectionManager.get());
  UpdateButtonText();
}

void ImageDetectionExampleManager::SetupSession(const std::shared_ptr<ARSession>& session) {
  // Each session that is initialized adds its four subscriptions to the same set, and they stay
  // there until OnDestroy.
  _subscriptions.Add(session->failed().Subscribe(
      [this](const ARError& error) { app().log().Error("Session failed with error: " + error.ToString()); }));
  _subscriptions.Add(session->anchorsAdded().Subscribe([this](const ARSession::AnchorList& a) { OnAnchorsAdded(a); }));
  _subscriptions.Add(
      session->anchorsUpdated().Subscribe([this](const ARSession::AnchorList& a) { OnAnchorsUpdated(a); }));
  _subscriptions.Add(
      session->anchorsRemoved().Subscribe([this](const ARSession::AnchorList& a) { OnAnchorsRemoved(a); }));
}

void ImageDetectionExampleManager::OnAnchorsAdded(const ARSession::AnchorList& anchors) {
  GameObject* tmpl = _plane.get();
  for (const auto& anchor : anchors) {
    // The list can hold other kinds of anchor; for those the cast gives null and the anchor is
    // skipped.
    const auto* image = dynamic_cast<const ARImageAnchor*>(anchor.get());
    if (image == nullptr || tmpl == nullptr) continue;
    const std::string& name = image->referenceImage().name();
    // The template's pose is a starting value, which UpdatePlaneTransform replaces below with that
    // of the anchor.
    GameObject* plane = app().Instantiate(*tmpl, tmpl->transform().position(), tmpl->transform().rotation());
    SetPlaneColor(*plane, name);
    // If an identifier is added a second time, its earlier plane is destroyed first; once the
    // entry is overwritten nothing here could reach that plane any more.
    if (auto old = _detectedImages.find(anchor->identifier()); old != _detectedImages.end() && old->second)
      app().Destroy(old->second.get());
    _detectedImages[anchor->identifier()] = Ref<GameObject>(plane);
    // Has to follow the map assignment, because UpdatePlaneTransform finds the plane by the
    // anchor's identifier.
    UpdatePlaneTransform(*image);
  }
}

void ImageDetectionExampleManager::OnAnchorsUpdated(const ARSession::AnchorList& anchors) {
  for (const auto& anchor : anchors) {
    // Anchors without an entry, such as those of other kinds, drop out here before the cast.
    if (_detectedImages.find(anchor->identifier()) == _detectedImages.end()) continue;
    if (const auto* image = dynamic_cast<const ARImageAnchor*>(anchor.get())) UpdatePlaneTransform(*image);
  }
}

void ImageDetectionExampleManager::OnAnchorsRemoved(const ARSession::AnchorList& anchors) {
  for (const auto& anchor : anchors) {
    auto it = _detectedImages.find(anchor->identifier());
    if (it == _detectedImages.end()) continue;
    // The plane may already be gone, so it is tested first; the entry is erased either way, and
    // after the Destroy call that still reads it.
    if (it->second) app().Destroy(it->second.get());
    _detectedImages.erase(it);
  }
}

void ImageDetectionExampleManager::UpdatePlaneTransform(const ARImageAnchor& anchor) {
  auto it = _detectedImages.find(anchor.identifier());
  if (it == _detectedImages.end()) return;
  GameObject* plane = it->second.get();
  if (plane == nullptr) return;
  const Matrix4x4& pose = anchor.transform();
  const Vector2 size = anchor.referenceImage().physicalSize();
  Transform& t = plane->transform();
  t.position(pose.GetPosition());
  t.rotation(pose.rotation());
  // The picture's width goes to x and its height to z, since the plane lies flat in its own x and
  // z axes; y keeps its scale. A picture of 0.9 by 0.6 m gives x = 0.9 and z = 0.6.
  t.localScale({size.x, t.localScale().y, size.y});
}

void ImageDetectionExampleManager::SetPlaneColor(GameObject& plane, const std::string& imageName) {
  if (auto* renderer = plane.GetComponentInChildren<MeshRenderer>()) renderer->material().color = ImageColor(imageName);
}

GameObject* ImageDetectionExampleManager::PlaneFor(const Guid& anchorIdentifier) const {
  auto it = _detectedImages.find(anchorIdentifier);
  // Null can also mean that the entry exists but its plane has been destroyed.
  return it == _detectedImages.end() ? nullptr : it->second.get();
}

void ImageDetectionExampleManager::OnDestroy() {
  // Stopped first, so no new session can add subscriptions to the set that is cleared next.
  _sessionInitialized.Reset();
  _subscriptions.Clear();
}

}  // namespace Korvel::TORVExamples

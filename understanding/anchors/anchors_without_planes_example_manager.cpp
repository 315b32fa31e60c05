/*
 * Turns taps into anchors with cubes, and taps on cubes into removals. Update only asks the
 * session to add or remove an anchor; the session's events then create or destroy the cube. Two
 * maps keyed by anchor identifier tie this together, one for the anchors requested here and one
 * for their cubes. An anchor must be in the first map before its added event is handled, or it
 * gets no cube.
 */
#include "understanding/anchors/anchors_without_planes_example_manager.h"

#include "arplatform/ar_session_factory.h"
#include "engine/core/format.h"
#include "engine/physics/physics.h"
#include "understanding/anchors/ar_anchor_attachment.h"

using namespace engine;
using namespace arplatform;

namespace Korvel::TORVExamples {

void AnchorsWithoutPlanesExampleManager::Awake() {
  _initializedSub = app().Service<ARSessionFactory>().sessionInitialized().Subscribe(
      [this](const std::shared_ptr<ARSession>& s) { OnSessionInitialized(s); });
}

void AnchorsWithoutPlanesExampleManager::OnSessionInitialized(const std::shared_ptr<ARSession>& session) {
  _session = session;
  // A later session replaces the held one; earlier subscriptions stay.
  _sessionSubs.Add(session->anchorsAdded().Subscribe([this](const ARSession::AnchorList& a) { OnAnchorsAdded(a); }));
  _sessionSubs.Add(
      session->anchorsRemoved().Subscribe([this](const ARSession::AnchorList& a) { OnAnchorsRemoved(a); }));
  // Dropping the session here makes Update, tap placement and ClearAnchors return early.
  _sessionSubs.Add(session->deinitialized().Subscribe([this](ARSession&) { _session.reset(); }));
}

void AnchorsWithoutPlanesExampleManager::Update() {
  if (!_session) return;
  const ARFrame* frame = _session->currentFrame();
  if (frame == nullptr) return;
  // Comes before the touch checks so the label is refreshed on frames without a tap; it counts the
  // frame's anchors, not the map's.
  if (auto* text = AnchorDisplayText.get()) text->text = "Anchors: " + std::to_string(frame->anchors().size());
  Input& input = app().input();
  if (input.touchCount() <= 0) return;
  Touch touch = input.GetTouch(0);
  // Only the start of a touch acts, so a held or dragged finger places at most one anchor.
  if (touch.phase != TouchPhase::Began) return;
  engine::Camera* camera = Camera.get();
  if (camera == nullptr) return;
  Ray ray = camera->ScreenPointToRay(touch.position);
  RaycastHit hit;
  if (Physics::Raycast(app(), ray.origin, ray.direction, hit, 1000.0f)) {
    GameObject* hitObject = hit.gameObject.get();
    if (auto* attachment = hitObject ? hitObject->GetComponent<ARAnchorAttachment>() : nullptr) {
      if (attachment->AttachedAnchor) {
        auto it = _addedAnchors.find(attachment->AttachedAnchor->identifier());
        if (it != _addedAnchors.end()) _session->RemoveAnchor(*it->second);
      }
      // Returns even when nothing was removed, so a tap on a cube never places an anchor behind
      // it; a hit on an object without the attachment goes on to the hit test.
      return;
    }
  }
  HitTestToPlaceAnchor(*frame, touch);
}

void AnchorsWithoutPlanesExampleManager::HitTestToPlaceAnchor(const ARFrame& frame, const Touch& touch) {
  engine::Camera* camera = Camera.get();
  if (camera == nullptr || !_session) return;
  auto results = frame.HitTest(camera->pixelWidth(), camera->pixelHeight(), touch.position,
                               ARHitTestResultType::EstimatedHorizontalPlane);
  app().log().Info("Hit test results: " + std::to_string(results.size()));
  // Stored before the empty check so that a miss is recorded as 0.
  _lastResultCount = static_cast<int>(results.size());
  if (results.empty()) return;
  // Only the first result's position is used; its rotation is dropped, so each anchor is created
  // upright.
  Vector3 position = results[0].worldTransform.GetPosition();
  auto anchor = _session->AddAnchor(Matrix4x4::TRS(position, Quaternion::identity(), Vector3::one()));
  if (!anchor) return;
  _addedAnchors[anchor->identifier()] = anchor;
  app().log().Info("Created anchor (id: " + anchor->identifier().ToString() + ", position: " +
                   fmtx::ToString(position, 4) + " ");
}

void AnchorsWithoutPlanesExampleManager::OnAnchorsAdded(const ARSession::AnchorList& anchors) {
  for (const auto& anchor : anchors) {
    if (_addedAnchors.find(anchor->identifier()) == _addedAnchors.end()) {
      app().log().Warning("Found anchor (id: " + anchor->identifier().ToString() +
                          ") not added by this class. This should not happen.");
      continue;
    }
    GameObject* tmpl = _objectTemplate.get();
    if (tmpl == nullptr) continue;
    GameObject* copy = app().Instantiate(*tmpl, Vector3::zero(), Quaternion::identity());
    auto* attachment = copy->AddComponent<ARAnchorAttachment>();
    attachment->AttachedAnchor = anchor;
    // A y scale of 0.12 gives a lift of 0.06, half the cube, to bring its bottom face to the
    // anchor.
    float h = tmpl->transform().localScale().y;
    attachment->Offset = Matrix4x4::Translate({0, h * 0.5f, 0});
    _placedObjects[anchor->identifier()] = Ref<GameObject>(copy);
  }
}

void AnchorsWithoutPlanesExampleManager::OnAnchorsRemoved(const ARSession::AnchorList& anchors) {
  for (const auto& anchor : anchors) {
    auto it = _addedAnchors.find(anchor->identifier());
    if (it == _addedAnchors.end()) continue;
    _addedAnchors.erase(it);
    auto placed = _placedObjects.find(anchor->identifier());
    if (placed != _placedObjects.end()) {
      // The Ref may be empty if the cube has already gone; the map entry is dropped either way.
      if (placed->second) app().Destroy(placed->second.get());
      _placedObjects.erase(placed);
    }
  }
}

void AnchorsWithoutPlanesExampleManager::ClearAnchors() {
  if (!_session) return;
  // Only asks for removal: the map entries and cubes go in OnAnchorsRemoved.
  for (const auto& [id, anchor] : _addedAnchors) _session->RemoveAnchor(*anchor);
}

void AnchorsWithoutPlanesExampleManager::OnDestroy() {
  _addedAnchors.clear();
  // The handlers capture this component, so the subscriptions have to end with it.
  _initializedSub.Reset();
  _sessionSubs.Clear();
}

}  // namespace Korvel::TORVExamples

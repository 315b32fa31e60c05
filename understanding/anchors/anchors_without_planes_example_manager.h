// The anchors sample: a tap hit-tests estimated horizontal planes and adds an anchor there; when
// the platform reports the anchor added, a copy of the template is placed on it. Tapping a
// placed object removes its anchor, and its object goes when the removal is reported.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>

#include "arplatform/ar_session.h"
#include "engine/render/camera.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

class AnchorsWithoutPlanesExampleManager : public engine::Behaviour<AnchorsWithoutPlanesExampleManager> {
 public:
  engine::Ref<engine::Camera> Camera;
  engine::Ref<engine::GameObject> _objectTemplate;  // the template to place
  engine::Ref<engine::Text> AnchorDisplayText;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // Button handler: asks the session to remove every anchor made here.
  void ClearAnchors();
  void HitTestToPlaceAnchor(const arplatform::ARFrame& frame, const engine::Touch& touch);

  size_t addedAnchorCount() const { return _addedAnchors.size(); }
  size_t placedObjectCount() const { return _placedObjects.size(); }
  // How many results the last placing hit test gave; none before the first.
  std::optional<int> lastResultCount() const { return _lastResultCount; }

 private:
  void OnSessionInitialized(const std::shared_ptr<arplatform::ARSession>& session);
  void OnAnchorsAdded(const arplatform::ARSession::AnchorList& anchors);
  void OnAnchorsRemoved(const arplatform::ARSession::AnchorList& anchors);

  engine::Transient<std::shared_ptr<arplatform::ARSession>> _session;
  engine::Transient<std::unordered_map<engine::Guid, std::shared_ptr<arplatform::ARAnchor>>> _addedAnchors;
  engine::Transient<std::unordered_map<engine::Guid, engine::Ref<engine::GameObject>>> _placedObjects;
  engine::Transient<std::optional<int>> _lastResultCount;
  engine::Transient<engine::Subscription> _initializedSub;
  engine::SubscriptionSet _sessionSubs;
};

}  // namespace Korvel::TORVExamples

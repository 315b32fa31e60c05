// Places a copy of a template at the first hit of each new tap, for a configurable set of
// hit-test kinds; the copies go when the session deinitializes or on ClearObjects.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "arplatform/ar_session.h"
#include "engine/render/camera.h"

namespace Korvel::TORVExamples {

class ARHitTester : public engine::Behaviour<ARHitTester> {
 public:
  engine::Ref<engine::Camera> Camera;
  arplatform::ARHitTestResultType HitTestType = arplatform::ARHitTestResultType::ExistingPlane;
  engine::Ref<engine::GameObject> PlacementObjectPf;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void TouchBegan(const engine::Touch& touch);
  void ClearObjects();
  const std::vector<engine::Ref<engine::GameObject>>& placedObjects() const { return _placedObjects; }
  // How many results the last tap's hit test gave; none before the first tap.
  std::optional<int> lastResultCount() const { return _lastResultCount; }

 private:
  engine::Transient<std::vector<engine::Ref<engine::GameObject>>> _placedObjects;
  engine::Transient<std::optional<int>> _lastResultCount;
  engine::Transient<std::shared_ptr<arplatform::ARSession>> _session;
  engine::Transient<engine::Subscription> _initializedSub;
  engine::SubscriptionSet _sessionSubs;
};

class ARCursorRenderer : public engine::Behaviour<ARCursorRenderer> {
 public:
  engine::Ref<engine::Camera> Camera;
  engine::Ref<engine::GameObject> CursorObject;

  void Start() override;
  void OnDestroy() override;

  void DestroySpawnedCursor();
  engine::GameObject* spawnedCursor() const { return _spawnedCursorObject.get(); }

 private:
  void OnFrameUpdated(const arplatform::ARFrame& frame);
  engine::Transient<engine::Ref<engine::GameObject>> _spawnedCursorObject;
  engine::Transient<std::shared_ptr<arplatform::ARSession>> _session;
  engine::Transient<engine::Subscription> _initializedSub;
  engine::Transient<engine::Subscription> _frameSub;
  engine::Transient<engine::Subscription> _deinitSub;
};

}  // namespace Korvel::TORVExamples

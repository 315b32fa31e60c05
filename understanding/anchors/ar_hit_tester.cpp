/*
 * Turns screen points into world positions through the AR frame's hit test, for two behaviours.
 * One polls the first touch and, when it begins, puts a copy of a template at the first result;
 * the other runs on the session's frame event and keeps a single cursor at the first result under
 * the screen centre. Both get their session from the factory's initialized event and do nothing
 * before it arrives. What they spawned is destroyed when the session deinitializes or the
 * behaviour itself is destroyed.
 */
#include "understanding/anchors/ar_hit_tester.h"

#include "arplatform/ar_session_factory.h"
#include "engine/core/format.h"

using namespace engine;
using namespace arplatform;

namespace Korvel::TORVExamples {

void ARHitTester::Start() {
  _initializedSub = app().Service<ARSessionFactory>().sessionInitialized().Subscribe(
      [this](const std::shared_ptr<ARSession>& session) {
        _session = session;
        _sessionSubs.Add(session->deinitialized().Subscribe([this](ARSession&) { ClearObjects(); }));
      });
}

void ARHitTester::Update() {
  if (!_session || app().input().touchCount() <= 0) return;
  Touch touch = app().input().GetTouch(0);
  if (touch.phase == TouchPhase::Began) TouchBegan(touch);
}

void ARHitTester::TouchBegan(const Touch& touch) {
  const ARFrame* frame = _session ? _session->currentFrame() : nullptr;
  engine::Camera* camera = Camera.get();
  if (frame == nullptr || camera == nullptr) return;
  auto results = frame->HitTest(camera->pixelWidth(), camera->pixelHeight(), touch.position, HitTestType);
  app().log().Info("Hit test results: " + std::to_string(results.size()));
  // Stored before the early return below, so a tap that hits nothing records 0; HitTesterNextStep
  // relies on that to tell a missed tap from no tap yet.
  _lastResultCount = static_cast<int>(results.size());
  if (results.empty() || !PlacementObjectPf) return;
  Vector3 position = results[0].worldTransform.GetPosition();
  GameObject* copy = app().Instantiate(*PlacementObjectPf, position, Quaternion::identity());
  _placedObjects.push_back(Ref<GameObject>(copy));
  std::string anchor = results[0].anchor ? std::string(ToString(results[0].anchor->anchorType())) + " " +
                                               results[0].anchor->identifier().ToString()
                                         : "none";
  app().log().Info("Spawning cube at " + fmtx::ToString(position, 4) + " (anchor: " + anchor + ")");
}

void ARHitTester::ClearObjects() {
  for (auto& o : _placedObjects)
    if (o) app().Destroy(o.get());
  _placedObjects.clear();
}

void ARHitTester::OnDestroy() {
  _initializedSub.Reset();
  _sessionSubs.Clear();
  _session.reset();
  ClearObjects();
}

void ARCursorRenderer::Start() {
  _initializedSub = app().Service<ARSessionFactory>().sessionInitialized().Subscribe(
      [this](const std::shared_ptr<ARSession>& session) {
        // Dropped before the session is replaced, so frames of the earlier session stop moving the
        // cursor.
        _frameSub.Reset();
        _session = session;
        _frameSub = session->frameUpdated().Subscribe([this](const ARFrame& f) { OnFrameUpdated(f); });
        _deinitSub = session->deinitialized().Subscribe([this](ARSession&) { DestroySpawnedCursor(); });
      });
}

void ARCursorRenderer::OnFrameUpdated(const ARFrame& frame) {
  engine::Camera* camera = Camera.get();
  if (camera == nullptr) return;
  int w = camera->pixelWidth(), h = camera->pixelHeight();
  auto results = frame.HitTest(w, h, Vector2(w * 0.5f, h * 0.5f),
                               ARHitTestResultType::ExistingPlaneUsingExtent |
                                   ARHitTestResultType::EstimatedHorizontalPlane);
  if (results.empty()) return;
  // Made on the first hit and reused afterwards; once DestroySpawnedCursor has emptied the Ref,
  // the next hit makes a new one. A frame without results has already returned, leaving the cursor
  // where it was.
  if (!_spawnedCursorObject) {
    if (!CursorObject) return;
    _spawnedCursorObject = Ref<GameObject>(app().Instantiate(*CursorObject, Vector3::zero(), Quaternion::identity()));
  }
  GameObject* cursor = _spawnedCursorObject.get();
  Vector3 p = results[0].worldTransform.GetPosition();
  cursor->transform().position(p);
  Vector3 cam = frame.camera().transform().GetPosition();
  // The target takes the cursor's own height, so the cursor turns towards the camera without
  // tilting: camera (1, 1.6, 2) and hit (0, 0, 0) give the target (1, 0, 2).
  cursor->transform().LookAt({cam.x, p.y, cam.z});
}

void ARCursorRenderer::DestroySpawnedCursor() {
  if (_spawnedCursorObject) app().Destroy(_spawnedCursorObject.get());
  _spawnedCursorObject.reset();
}

void ARCursorRenderer::OnDestroy() {
  _initializedSub.Reset();
  _frameSub.Reset();
  _deinitSub.Reset();
  DestroySpawnedCursor();
}

}  // namespace Korvel::TORVExamples

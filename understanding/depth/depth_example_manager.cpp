/*
 * Connects touches and buttons to an ARDepthManager and the processor that holds its depth buffer.
 * Start either finds a buffer already there or waits for the first one, and both ways end in
 * OnDepthBufferInitialized, which reveals the buttons. Update then reads a world position and
 * normal from the processor each frame to move the pointer. The occlusion technique and
 * interpolation mode live in the manager and its processor, while the flags for the depth view and
 * point cloud are kept here.
 */
#include "understanding/depth/depth_example_manager.h"

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/scene/application.h"

using namespace engine;
using arplatform::InterpolationMode;
using arplatform::OcclusionTechnique;

namespace Korvel::TORVExamples {

namespace {

// Labels are optional: an unset one is skipped, so handlers work without it.
void SetLabel(const Ref<Text>& label, const std::string& text) {
  if (label) label->text = text;
}

// Cycles None, DepthBuffer, ScreenSpaceMesh and back to None. Automatic can be a starting value
// but is not part of the cycle, so once left it does not come back by pressing.
OcclusionTechnique NextTechnique(OcclusionTechnique t) {
  switch (t) {
    case OcclusionTechnique::None: return OcclusionTechnique::DepthBuffer;
    case OcclusionTechnique::DepthBuffer: return OcclusionTechnique::ScreenSpaceMesh;
    default: return OcclusionTechnique::None;  // ScreenSpaceMesh and Automatic
  }
}

// Cycles None, Balanced, Smooth and back to None.
InterpolationMode NextMode(InterpolationMode m) {
  switch (m) {
    case InterpolationMode::None: return InterpolationMode::Balanced;
    case InterpolationMode::Balanced: return InterpolationMode::Smooth;
    default: return InterpolationMode::None;
  }
}

}  // namespace

void DepthExampleManager::Start() {
  // Hidden before any of the checks below, so without a depth manager the buttons stay hidden.
  if (_toggles) _toggles->SetActive(false);
  app().time().targetFrameRate(60);
  if (!_depthManager) {
    app().log().Warning("DepthExampleManager: no depth manager is set; depth stays off");
    return;
  }
  // A buffer that arrived before this start (the session ran as the scene loaded) counts as the first.
  if (const auto& buffer = _depthManager->depthBufferProcessor().buffer()) {
    OnDepthBufferInitialized(*buffer);
    return;
  }
  _initializedSub = _depthManager->depthBufferInitialized().Subscribe(
      [this](const arplatform::DepthBuffer& buffer) { OnDepthBufferInitialized(buffer); });
}

void DepthExampleManager::OnDepthBufferInitialized(const arplatform::DepthBuffer&) {
  // One buffer is enough, so the subscription ends here. When Start calls this directly there is
  // none to end.
  _initializedSub.Reset();
  if (_toggles) _toggles->SetActive(true);
}

void DepthExampleManager::Update() {
  if (!_depthManager || !_pointer) return;
  const auto& processor = _depthManager->depthBufferProcessor();
  if (!processor.buffer()) return;  // nothing to rest on yet
  const Input& input = app().input();
  // With no touch on a 1080 by 1920 screen the point is (540, 960).
  Vector2 point = input.touchCount() > 0
                      ? input.GetTouch(0).position
                      : Vector2{input.screen().width * 0.5f, input.screen().height * 0.5f};
  const int x = static_cast<int>(point.x), y = static_cast<int>(point.y);
  Vector3 position = processor.GetWorldPosition(x, y);
  Vector3 normal = processor.GetSurfaceNormal(x, y);
  Transform& pointer = _pointer->transform();
  Quaternion rotation = pointer.rotation();
  // Where nothing was seen the normal is zero: keep the pointer's lean.
  if (normal.sqrMagnitude() > 0.0f) {
    Quaternion target = Quaternion::FromToRotation(Vector3::up(), normal);
    // Covers a share of the remaining turn each frame, about 0.17 at 60 frames per second, which
    // smooths jumps in the normal. The position below is applied at once, without smoothing.
    rotation = Quaternion::Slerp(rotation, target, app().time().deltaTime() * 10.0f);
  }
  pointer.SetPositionAndRotation(position, rotation);
}

void DepthExampleManager::PlaceCube() {
  if (!_cube) return;
  if (!_depthManager || !_depthManager->depthBufferProcessor().buffer()) {
    app().log().Warning("Cannot place the cube: no depth buffer is ready yet");
    return;
  }
  const Screen& screen = app().input().screen();
  _cube->SetActive(true);  // the scene keeps it hidden until first placed
  // The point is read once per press, so the cube stays there while the camera moves on.
  _cube->transform().position(_depthManager->depthBufferProcessor().GetWorldPosition(screen.width / 2, screen.height / 2));
  app().log().Info("Placed cube at: " + fmtx::ToString(_cube->transform().position(), 2));
}

void DepthExampleManager::ToggleShowDepth() {
  _isShowingDepths = !_isShowingDepths;
  // The label names what the next press will do, not the present state: while depth is shown it
  // reads "Show Camera".
  SetLabel(_toggleViewButtonText, _isShowingDepths ? "Show Camera" : "Show Depth");
  if (_depthManager) _depthManager->ToggleDebugVisualization(_isShowingDepths);
}

void DepthExampleManager::ToggleShowPointCloud() {
  _isShowingPointCloud = !_isShowingPointCloud;
  SetLabel(_togglePointCloudButtonText, _isShowingPointCloud ? "Hide Point Cloud" : "Show Current Point Cloud");
}

void DepthExampleManager::ToggleOcclusion() {
  if (!_depthManager) return;
  // The next value is worked out from the manager's own setting, so a change made elsewhere is
  // respected.
  _depthManager->occlusionTechnique = NextTechnique(_depthManager->occlusionTechnique);
  // Unlike the depth view's label, this one names the technique now in use.
  SetLabel(_toggleOcclusionButtonText, std::string("Occlusion:\n") + arplatform::ToString(_depthManager->occlusionTechnique));
}

void DepthExampleManager::ToggleInterpolation() {
  if (!_depthManager) return;
  auto& processor = _depthManager->depthBufferProcessor();
  processor.interpolationMode(NextMode(processor.interpolationMode()));
  SetLabel(_toggleInterpolationButtonText,
           std::string("Interpolation:\n") + arplatform::ToString(processor.interpolationMode()));
}

void DepthExampleManager::ToggleSessionDepthFeatures() {
  if (!_depthManager) return;
  // Read before switching, because the pointer, the branch and the label all depend on the earlier
  // state.
  const bool was = _depthManager->featuresEnabled();
  // The pointer is shown only while depth is on, since it takes its place from the depth buffer.
  if (_pointer) _pointer->SetActive(!was);
  if (was) {
    _depthManager->DisableFeatures();
  } else {
    _depthManager->EnableFeatures();
  }
  SetLabel(_toggleDepthButtonText, was ? "Enable Depth" : "Disable Depth");
}

}  // namespace Korvel::TORVExamples

/*
 * Drives the loading panel and the mesh summary from session events. A new session starts a wait,
 * which ends either in Update, by polling the start-up status, or in OnMeshUpdated, when a mesh
 * comes first. Both set the same flag, which stops the polling until another session clears it.
 */
#include "understanding/meshing/meshing_example_manager.h"

#include <string>

#include "arplatform/ar_log.h"
#include "engine/scene/application.h"

using namespace engine;

namespace Korvel::TORVExamples {

void MeshingExampleManager::Awake() {
  auto& log = app().Service<arplatform::ARLog>();
  log.EnableLogFeature(arplatform::ARLog::kMeshing);
  log.EnableLogFeature(arplatform::ARLog::kEventActions);
}

void MeshingExampleManager::Start() {
  ShowLoadingScenePanel(false);
  _sessionCreatedSub = app().Service<arplatform::ARSessionFactory>().sessionCreated().Subscribe(
      [this](const std::shared_ptr<arplatform::ARSession>& session) { OnSessionInitialized(session); });
}

void MeshingExampleManager::ShowLoadingScenePanel(bool show) {
  if (_loadingStatusPanel) _loadingStatusPanel->SetActive(show);
}

void MeshingExampleManager::OnSessionInitialized(const std::shared_ptr<arplatform::ARSession>& session) {
  // Assigning here replaces the subscription to an earlier session's mesh, so the text follows the
  // newest session.
  _meshSub = session->mesh().meshBlocksUpdated().Subscribe([this](arplatform::ARMesh& mesh) { OnMeshUpdated(mesh); });
  _contextAwarenessLoadComplete = false;
  ShowLoadingScenePanel(true);
}

void MeshingExampleManager::Update() {
  if (!_arSessionManager || !_arSessionManager->session() || _contextAwarenessLoadComplete) return;
  arplatform::AwarenessInitializationError error = arplatform::AwarenessInitializationError::None;
  std::string message;
  switch (_arSessionManager->session()->GetAwarenessInitializationStatus(error, message)) {
    case arplatform::AwarenessInitializationStatus::Failed:
      // Set on failure too, or the same error would be logged every frame.
      _contextAwarenessLoadComplete = true;
      app().log().Error(std::string("Failed to initialize Context Awareness processes. Error: ") +
                        arplatform::ToString(error) + " (" + message + ")");
      break;
    case arplatform::AwarenessInitializationStatus::Ready:
      _contextAwarenessLoadComplete = true;
      ShowLoadingScenePanel(false);
      break;
    default:
      break;  // still loading: ask again next frame
  }
}

void MeshingExampleManager::OnMeshUpdated(arplatform::ARMesh& mesh) {
  // After a failed start-up the flag is already set, so a later mesh leaves the panel as it is and
  // only updates the text.
  if (!_contextAwarenessLoadComplete) {
    _contextAwarenessLoadComplete = true;  // a mesh proves that loading is over
    ShowLoadingScenePanel(false);
  }
  if (_meshStatusText)
    _meshStatusText->text =
        MeshSummary(mesh.meshVersion(), mesh.meshBlockCount(), mesh.meshVertexCount(), mesh.meshFaceCount());
}

std::string MeshingExampleManager::MeshSummary(uint32_t version, int blocks, int vertices, int faces) {
  return "Mesh v" + std::to_string(version) + "\nb: " + std::to_string(blocks) + " v: " + std::to_string(vertices) +
         " f: " + std::to_string(faces);
}

// Both callbacks capture this, so they must be dropped before the component goes away.
void MeshingExampleManager::OnDestroy() {
  _sessionCreatedSub.Reset();
  _meshSub.Reset();
}

}  // namespace Korvel::TORVExamples

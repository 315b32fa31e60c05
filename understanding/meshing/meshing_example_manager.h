// The meshing sample: a loading panel shows from the moment a session is created until its
// scene-understanding processes are ready or its first mesh arrives, whichever comes first; then
// a one-line summary of the mesh (version, blocks, vertices, faces) stays on screen. A failed
// start-up is written once to the error log and leaves the panel shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "arplatform/ar_session_manager.h"
#include "engine/scene/game_object.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

class MeshingExampleManager : public engine::Behaviour<MeshingExampleManager> {
 public:
  engine::Ref<arplatform::ARSessionManager> _arSessionManager;
  engine::Ref<engine::Text> _meshStatusText;
  engine::Ref<engine::GameObject> _loadingStatusPanel;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void ShowLoadingScenePanel(bool show);
  void OnSessionInitialized(const std::shared_ptr<arplatform::ARSession>& session);
  void OnMeshUpdated(arplatform::ARMesh& mesh);

  // "Mesh v12\nb: 3 v: 450 f: 800": the version, then the block, vertex and face counts.
  static std::string MeshSummary(uint32_t version, int blocks, int vertices, int faces);

  bool contextAwarenessLoadComplete() const { return _contextAwarenessLoadComplete; }

 private:
  engine::Transient<bool> _contextAwarenessLoadComplete = false;
  engine::Transient<engine::Subscription> _sessionCreatedSub;
  engine::Transient<engine::Subscription> _meshSub;
};

}  // namespace Korvel::TORVExamples

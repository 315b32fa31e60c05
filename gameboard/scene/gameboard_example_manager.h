// The gameboard sample: keeps scanning the floor in front of the user into a walkable board,
// shows the surface looked at, lets the user place an actor by aiming the camera, and walks and
// jumps the actor along computed paths to the user's position when called.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "arplatform/ar_mesh_manager.h"
#include "engine/physics/layer_mask.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_filter.h"
#include "engine/ui/widgets.h"
#include "gameboard/game_board.h"

namespace Korvel::TORVExamples {

class GameboardExampleManager : public engine::Behaviour<GameboardExampleManager> {
 public:
  engine::Ref<engine::Camera> _arCamera;
  engine::Ref<arplatform::ARMeshManager> _meshManager;
  engine::Ref<engine::MeshFilter> _walkablePlaneMesh;
  engine::Ref<engine::GameObject> _actorTemplate;
  float _scanInterval = 0.2f;
  engine::LayerMask _raycastLayerMask;
  engine::Ref<engine::Button> _replaceButton;
  engine::Ref<engine::Text> _replaceButtonText;
  engine::Ref<engine::Button> _callButton;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

  // Button handlers bound in the scene.
  void StartAR();
  void StopAR();
  void ClearBoard();
  void ReplaceButton_OnClick();
  void CallButton_OnClick();

  // Read access for tests and the debug overlay.
  Gameboard::IGameBoard& board() { return *_gameBoard; }
  engine::GameObject* actor() const { return _actor.get(); }
  bool isRunning() const { return _isRunning; }
  bool isReplacing() const { return _isReplacing; }
  bool isMoving() const { return static_cast<bool>(_actorMoveRoutine); }
  bool isJumping() const { return static_cast<bool>(_actorJumpRoutine); }
  const std::optional<std::vector<Gameboard::Waypoint>>& lastPath() const { return _lastPath; }
  double lastScan() const { return _lastScan; }

 private:
  void HandlePlacement();
  void HandleScanning();
  void DrawDebug();
  engine::Routine Move(engine::Ref<engine::GameObject> actor, std::vector<Gameboard::Waypoint> path, float speed);
  engine::Routine Jump(engine::Ref<engine::GameObject> actor, engine::Vector3 from, engine::Vector3 to, float speed);
  void StopRoutines();
  void SetButtons(bool interactable);

  engine::Transient<std::unique_ptr<Gameboard::IGameBoard>> _gameBoard;
  Gameboard::AgentConfiguration _agent{};
  engine::Transient<engine::Ref<engine::GameObject>> _actor;
  engine::Transient<std::shared_ptr<const Gameboard::Surface>> _surfaceToRender;
  engine::Transient<double> _lastScan = 0.0;
  engine::Transient<bool> _isReplacing = false;
  engine::Transient<bool> _isRunning = false;
  engine::Transient<engine::RoutineHandle> _actorMoveRoutine;
  engine::Transient<engine::RoutineHandle> _actorJumpRoutine;
  engine::Transient<std::optional<std::vector<Gameboard::Waypoint>>> _lastPath;
  engine::SubscriptionSet _clickSubs;
};

}  // namespace Korvel::TORVExamples

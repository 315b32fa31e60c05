/*
 * Runs an AR scene in which an actor is placed on scanned surfaces and called to the camera. While
 * running, each frame either scans ahead of the camera or, in placement mode, moves the actor to
 * the point looked at; both raycasts fill the surface whose mesh is then redrawn. The call button
 * turns a board path into a routine that walks the actor and starts a second routine for jumps.
 * Awake must come first, since it creates the board that the other steps dereference.
 */
#include "gameboard/scene/gameboard_example_manager.h"

#include <cmath>

#include "engine/physics/physics.h"

using namespace engine;
using namespace Korvel::TORVExamples::Gameboard;

namespace Korvel::TORVExamples {

void GameboardExampleManager::Awake() {
  BoardConfiguration settings = BoardConfiguration::Default();
  settings.LayerMask = static_cast<uint32_t>(_raycastLayerMask);
  Application* a = &app();
  // The board finds ground by casting straight down through this callback, where nullopt means
  // nothing was hit. It holds a raw pointer, so the application must outlive the board.
  _gameBoard = std::make_unique<GameBoard>(
      settings, [a](const Vector3& origin, float maxDistance, uint32_t mask) -> std::optional<float> {
        RaycastHit hit;
        if (!Physics::Raycast(*a, origin, Vector3::down(), hit, maxDistance, LayerMask(mask))) return std::nullopt;
        return hit.point.y;
      });
  _agent = AgentConfiguration::CreateJumpingAgent(PathFindingBehaviour::InterSurfacePreferResults);
  if (auto* display = _walkablePlaneMesh.get()) {
    auto mesh = std::make_shared<Mesh>();
    // Marked dynamic because Update refills this mesh every running frame that has a surface to
    // show.
    mesh->MarkDynamic();
    display->mesh(mesh);
  }
  SetButtons(false);
  if (auto* label = _replaceButtonText.get()) label->text = "Place";
}

// The subscriptions are collected so that OnDisable can drop them; otherwise enabling again would
// make one click run its handler twice.
void GameboardExampleManager::OnEnable() {
  if (auto* b = _replaceButton.get()) _clickSubs.Add(b->onClick.Subscribe([this] { ReplaceButton_OnClick(); }));
  if (auto* b = _callButton.get()) _clickSubs.Add(b->onClick.Subscribe([this] { CallButton_OnClick(); }));
}

void GameboardExampleManager::OnDisable() { _clickSubs.Clear(); }

void GameboardExampleManager::OnDestroy() {
  _clickSubs.Clear();
  StopRoutines();
}

void GameboardExampleManager::SetButtons(bool interactable) {
  if (auto* b = _replaceButton.get()) b->interactable = interactable;
  if (auto* b = _callButton.get()) b->interactable = interactable;
}

void GameboardExampleManager::Update() {
  if (!_isRunning) return;
  if (_isReplacing) {
    HandlePlacement();
  } else {
    HandleScanning();
  }
  if (_surfaceToRender) {
    if (auto* display = _walkablePlaneMesh.get()) _gameBoard->UpdateSurfaceMesh(*_surfaceToRender, display->mesh());
  }
  DrawDebug();
}

void GameboardExampleManager::HandleScanning() {
  double now = app().time().time();
  if (!(now - _lastScan > _scanInterval)) return;
  // Stamped before the camera check, so a missing camera also waits a full interval before the
  // next try.
  _lastScan = now;
  Camera* camera = _arCamera.get();
  if (camera == nullptr) return;
  Vector3 p = camera->transform().position();
  Vector3 f = camera->transform().forward();
  Vector3 h{f.x, 0.0f, f.z};
  // Flattening the view direction puts the scan centre one unit ahead whatever the pitch: (0,
  // -0.8, 0.6) becomes (0, 0, 1). Looking straight down leaves almost no horizontal part, so the
  // scan is centred on the camera itself.
  h = h.magnitude() > 1e-5f ? h.normalized() : Vector3::zero();
  _gameBoard->Scan(p + h, 0.75f);
  Vector3 hit;
  _gameBoard->RayCast(Gameboard::Ray{p, f}, _surfaceToRender, hit);
  if (auto* b = _replaceButton.get()) b->interactable = _gameBoard->NumberOfPlanes() > 0;
}

void GameboardExampleManager::HandlePlacement() {
  Camera* camera = _arCamera.get();
  if (camera == nullptr) return;
  Vector3 hit;
  if (!_gameBoard->RayCast(Gameboard::Ray{camera->transform().position(), camera->transform().forward()},
                           _surfaceToRender, hit))
    return;
  // A miss or a spot without room leaves the actor at its last good position.
  if (!_gameBoard->CanFitObject(hit, 0.2f)) return;
  if (auto* actor = _actor.get()) actor->transform().position(hit);
  // Entering placement disabled this button, so placement cannot be confirmed before one valid
  // spot was found.
  if (auto* b = _replaceButton.get()) b->interactable = true;
}

void GameboardExampleManager::ReplaceButton_OnClick() {
  if (!_actor && _actorTemplate) _actor = Ref<GameObject>(app().Instantiate(*_actorTemplate));
  // The label is chosen from the flag before it flips: a click outside placement shows "Done" and
  // then enters it.
  if (auto* label = _replaceButtonText.get()) label->text = _isReplacing ? "Replace" : "Done";
  _isReplacing = !_isReplacing;
  SetButtons(!_isReplacing);
}

void GameboardExampleManager::CallButton_OnClick() {
  GameObject* actor = _actor.get();
  Camera* camera = _arCamera.get();
  if (actor == nullptr || camera == nullptr) return;
  _lastPath = _gameBoard->CalculatePath(actor->transform().position(), camera->transform().position(), _agent);
  // The previous walk must end first, or two routines would move the same actor.
  StopRoutines();
  _actorMoveRoutine = StartRoutine(Move(_actor, *_lastPath, 3.0f));
}

// Move runs Jump as a separate routine, so both must be stopped. Clearing the handles also ends
// the path drawing in DrawDebug.
void GameboardExampleManager::StopRoutines() {
  if (_actorMoveRoutine) StopRoutine(_actorMoveRoutine);
  if (_actorJumpRoutine) StopRoutine(_actorJumpRoutine);
  _actorMoveRoutine = {};
  _actorJumpRoutine = {};
}

void GameboardExampleManager::StartAR() { _isRunning = true; }

void GameboardExampleManager::StopAR() {
  if (auto* mm = _meshManager.get()) mm->ClearMeshObjects();
  if (auto* display = _walkablePlaneMesh.get()) display->mesh().Clear();
  _surfaceToRender.reset();
  if (auto* actor = _actor.get()) app().Destroy(actor);
  // With the reference emptied, the next placement instantiates a new actor.
  _actor.reset();
  StopRoutines();
  if (auto* label = _replaceButtonText.get()) label->text = "Place";
  SetButtons(false);
  _isReplacing = false;
  _isRunning = false;
  ClearBoard();
}

void GameboardExampleManager::ClearBoard() { _gameBoard->Clear(); }

// Interpolates from a fixed `start` to each waypoint, so a leg takes 1 / speed seconds whatever
// its length: about a third of a second at speed 3. The path is held by value, since the routine
// outlives the call that started it.
Routine GameboardExampleManager::Move(Ref<GameObject> actor, std::vector<Waypoint> path, float speed) {
  Vector3 start = actor ? actor->transform().position() : Vector3::zero();
  float interval = 0.0f;
  size_t index = 0;
  while (index < path.size()) {
    // Resolved again each frame, because the actor can be destroyed while the routine is
    // suspended.
    GameObject* a = actor.get();
    if (a == nullptr) break;
    interval += app().time().deltaTime() * speed;
    Vector3 target = path[index].WorldPosition;
    a->transform().position(start + (target - start) * Mathf::Clamp01(interval));
    if (Vector3::Distance(a->transform().position(), target) < 0.01f) {
      start = a->transform().position();
      interval = 0.0f;
      ++index;
      if (index < path.size() && path[index].Type == Waypoint::MovementType::SurfaceEntry) {
        co_await WaitForSeconds(0.5f);
        if (!actor) break;
        RoutineHandle jump = StartRoutine(Jump(actor, actor->transform().position(), path[index].WorldPosition, 2.0f));
        // Kept in the member so that StopRoutines can end the jump while this routine waits for
        // it.
        _actorJumpRoutine = jump;
        while (app().routines().IsRunning(jump)) co_await NextFrame();
        _actorJumpRoutine = {};
        if (!actor) break;
        start = actor->transform().position();
        // The jump has already covered this waypoint, so the walk resumes from the landing point
        // towards the one after it.
        ++index;
        co_await NextFrame();
        continue;
      }
    }
    co_await NextFrame();
  }
  _actorMoveRoutine = {};
}

Routine GameboardExampleManager::Jump(Ref<GameObject> actor, Vector3 from, Vector3 to, float speed) {
  float interval = 0.0f;
  float height = std::max(std::fabs(to.y - from.y), 0.1f);
  while (interval < 1.0f) {
    GameObject* a = actor.get();
    if (a == nullptr) co_return;
    interval += app().time().deltaTime() * speed;
    float t = Mathf::Clamp01(interval);
    Vector3 p = from + (to - from) * t;
    // The arc adds 4h(t - t^2), which is 0 at both ends and h halfway. Jumping from y = 0 to 0.3
    // gives h = 0.3 and a midpoint of 0.15 + 0.3 = 0.45; level jumps still rise by 0.1.
    p.y += 4.0f * height * interval - 4.0f * height * interval * interval;
    a->transform().position(p);
    co_await NextFrame();
  }
  // The last step can carry `interval` past 1, where the arc term is not zero, so the landing
  // position is set exactly.
  if (GameObject* a = actor.get()) a->transform().position(to);
}

void GameboardExampleManager::DrawDebug() {
  if (!_lastPath || !_actorMoveRoutine) return;
  DebugDraw& draw = app().debugDraw();
  const auto& path = *_lastPath;
  for (size_t i = 0; i < path.size(); ++i) {
    draw.DrawWireSphere(path[i].WorldPosition, 0.05f, Color::cyan());
    // The clamp makes the last waypoint its own successor, giving a line of zero length instead of
    // a read past the end.
    const Vector3& next = path[std::min(i + 1, path.size() - 1)].WorldPosition;
    draw.DrawLine(path[i].WorldPosition, next, Color::yellow());
  }
}

}  // namespace Korvel::TORVExamples

/*
 * Drives a physics car from input calls and keeps it on the scanned mesh. Driving calls push the
 * rigid body and set the wheels' speed together, while steering adds torque only once the car is
 * moving. Each frame update stops the wheels of a near-idle car and refreshes the speed text; each
 * fixed update remembers the ground below or returns a fallen car to it. Hitting a mission target
 * marks it reached and tells the mission manager.
 */
#include "cargame/car/car_controller.h"

#include "cargame/core/logger.h"
#include "cargame/input/player_input_controller.h"
#include "cargame/missions/placed_object_item.h"
#include "cargame/missions/player_mission_manager.h"
#include "engine/core/format.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"

using namespace engine;

namespace {

constexpr const char* kMeshLayer = "ARMeshLiDAR";
constexpr const char* kTargetLayer = "Target";
// How far below the car's origin a downward ray still counts the mesh as the ground under it.
constexpr float kGroundProbe = 0.3f;

}  // namespace

void CarController::Awake() {
  // Cleared first so that a repeated call can't list a wheel twice.
  wheels.clear();
  std::vector<CarWheel*> found;
  gameObject().GetComponentsInChildren<CarWheel>(found, true);
  for (CarWheel* wheel : found) wheels.emplace_back(wheel);
  if (auto* input = app().FindObjectOfType<PlayerInputController>()) input->Bind(this);
}

void CarController::Accelerate() {
  if (Rigidbody* body = carRigidBody.get()) body->AddForce(transform().forward() * speed, ForceMode::Acceleration);
  AddWheelsSpeed(speed);
}

void CarController::Reverse() {
  if (Rigidbody* body = carRigidBody.get()) body->AddForce(transform().forward() * -speed, ForceMode::Acceleration);
  AddWheelsSpeed(-speed);
}

// Tests x and z separately and ignores y, so falling alone doesn't enable steering. It returns
// false without a body, which lets the turn methods dereference carRigidBody unchecked.
bool CarController::canApplyTorque() const {
  Rigidbody* body = carRigidBody.get();
  if (body == nullptr) return false;
  Vector3 v = body->velocity();
  return std::fabs(v.x) >= minSpeedBeforeTorque || std::fabs(v.z) >= minSpeedBeforeTorque;
}

void CarController::TurnLeft() {
  if (canApplyTorque()) carRigidBody->AddTorque(transform().up() * -torque);
}

void CarController::TurnRight() {
  if (canApplyTorque()) carRigidBody->AddTorque(transform().up() * torque);
}

void CarController::AddWheelsSpeed(float wheelSpeed) {
  for (auto& wheel : wheels)
    if (CarWheel* w = wheel.get()) w->WheelSpeed(wheelSpeed);
}

std::string CarController::SpeedText(float metresPerSecond) {
  // The factor turns metres per second into miles per hour: 10 m/s gives 22.37 before formatting.
  return fmtx::ZeroHash(static_cast<double>(metresPerSecond) * 2.236936) + " Mph";
}

void CarController::Update() {
  Rigidbody* body = carRigidBody.get();
  float s = body != nullptr ? body->velocity().magnitude() : 0.0f;
  if (s <= minSpeedBeforeIdle) AddWheelsSpeed(0);
  if (showStats)
    if (Text* text = speedText.get()) text->text = SpeedText(s);
}

void CarController::FixedUpdate() { KeepOnMesh(); }

void CarController::KeepOnMesh() {
  Rigidbody* body = carRigidBody.get();
  if (body == nullptr) return;
  Vector3 at = transform().position();
  RaycastHit hit;
  LayerMask mesh = LayerMask::GetMask(app(), kMeshLayer);
  // The ray starts 0.3 above the origin and runs 0.6 down, so it still hits ground level with the
  // car or slightly above its origin.
  if (Physics::Raycast(app(), at + Vector3::up() * kGroundProbe, Vector3::down(), hit, 2 * kGroundProbe, mesh)) {
    _lastGround.known = true;
    _lastGround.point = hit.point;
    return;
  }
  // With no ground seen yet there is nowhere to return to; a car in the air is left alone until it
  // drops kFallLimit below the last hit.
  if (!_lastGround.known || at.y > _lastGround.point.y - kFallLimit) return;
  Vector3 back = _lastGround.point + Vector3::up() * 0.05f;
  Logger::Instance(app())->LogWarning("The car fell off the mesh at " + fmtx::ToString(at) + "; put back at " +
                                      fmtx::ToString(back));
  transform().position(back);
  // Without zeroing both velocities the car would keep its falling speed and spin after the move.
  body->velocity(Vector3::zero());
  body->angularVelocity(Vector3::zero());
  Physics::SyncTransforms(app());
}

void CarController::OnCollisionEnter(const Collision& collision) {
  GameObject* other = collision.gameObject.get();
  if (other == nullptr) return;
  auto* item = other->GetComponentInParent<PlacedObjectItem>();
  if (item == nullptr || item->PlayerItem == nullptr) return;
  // The layer is checked on the object hit, though the item may sit on a parent.
  if (other->layer != LayerMask::NameToLayer(app(), kTargetLayer)) return;
  item->PlayerItem->TargetReached = true;
  other->SetActive(false);
  PlayerMissionManager::Instance(app())->HandleMissionCompleted();
}

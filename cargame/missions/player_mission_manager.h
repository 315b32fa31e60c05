// PlayerMissionManager: runs a mission. StartMission (when the object is created, or from a
// button) clears what an earlier run left under this object and resets the mission's items;
// then, once per frame while the mission runs, the not-yet-placed item with the lowest Priority
// (the earlier one among equals) gets a reticle holder under this object, named after its type,
// with an ARPlacementReticle that places it. When the car reaches a flag it calls
// HandleMissionCompleted, which completes the mission (and fires OnMissionCompleted) once no
// flag is left unreached. Every step is written to the game log.
#pragma once

#include <memory>
#include <vector>

#include "cargame/core/game_event.h"
#include "cargame/core/singleton.h"
#include "cargame/missions/player_mission.h"
#include "engine/core/vector3.h"
#include "engine/render/camera.h"

class PlayerMissionManager
    : public engine::Behaviour<PlayerMissionManager, Marrow::Core::Singletons::Singleton<PlayerMissionManager>> {
 public:
  engine::Ref<engine::Camera> mainCamera;
  GameEvent OnMissionCompleted;
  std::vector<std::shared_ptr<PlayerMission>> playerMissions;
  int32_t currentMissionNum = 0;
  engine::Vector3 reticleOffset;

  void Awake() override { StartMission(); }
  void Update() override;

  void StartMission();
  void CheckPlacementMissionStatus();
  void HandleMissionCompleted();
  // The running mission has its car placed.
  bool CarWasPlaced() const;
  // Flag items of the running mission; 0 when none runs.
  int32_t MissionTargetCount() const;
  // The running mission; null before StartMission chose one.
  PlayerMission* currentMission() const { return _currentMission.get(); }

 private:
  engine::Transient<std::shared_ptr<PlayerMission>> _currentMission;
};

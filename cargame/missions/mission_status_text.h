// MissionStatusText: tells the player what to do next in a UI text, from the running mission's
// state: place the car, place flag n of N, drive into the flags that are left, or that the
// mission is complete.
#pragma once

#include "cargame/missions/player_mission_manager.h"
#include "engine/ui/widgets.h"

class MissionStatusText : public engine::Behaviour<MissionStatusText> {
 public:
  engine::Ref<PlayerMissionManager> manager;
  engine::Ref<engine::Text> text;

  void Update() override;
  // The hint for a mission (null: none runs).
  static std::string Hint(const PlayerMission* mission);
};

/*
 * Works out the hint anew from the item states on every update, so nothing has to tell the label
 * about a change. One pass over the items gathers the counts. The tests after it follow the order
 * of play, and the first that applies gives the text.
 */
#include "cargame/missions/mission_status_text.h"

#include "engine/core/format.h"

std::string MissionStatusText::Hint(const PlayerMission* mission) {
  if (mission == nullptr) return "No mission is running";
  if (mission->PlayerMissionState == PlayerMissionState::Completed)
    return "Mission complete! Tap Restart to play again.";
  int flags = 0, placedFlags = 0, reached = 0;
  float nextDistance = 0.0f;
  bool carPlaced = false, carWaiting = false;
  for (const PlayerItem& item : mission->PlayerItems) {
    bool placed = item.PlacementState == PlacementState::Placed;
    if (item.ItemType == ItemType::Car) {
      carPlaced = carPlaced || placed;
      carWaiting = carWaiting || !placed;
    }
    if (item.ItemType == ItemType::Flag) {
      ++flags;
      // The distance comes from the flag whose reticle is out; while there is none it stays 0.
      if (item.PlacementState == PlacementState::ReticleCreated) nextDistance = item.MinDistance;
      placedFlags += placed ? 1 : 0;
      reached += item.TargetReached ? 1 : 0;
    }
  }
  // One placed car is enough to move on, and a mission without a car skips this hint.
  if (carWaiting && !carPlaced) return "Aim at the floor and tap to place the car";
  if (placedFlags < flags)
    return "Tap to place flag " + std::to_string(placedFlags + 1) + " of " + std::to_string(flags) +
           " at least " + engine::fmtx::ZeroHash(nextDistance) +
           " m from the car";
  return "Drive into the flags: " + std::to_string(flags - reached) + " left";
}

void MissionStatusText::Update() {
  engine::Text* label = text.get();
  if (label == nullptr) return;
  PlayerMissionManager* m = manager.get();
  label->text = Hint(m != nullptr ? m->currentMission() : nullptr);
}

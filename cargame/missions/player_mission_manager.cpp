/*
 * Runs a mission as a small state machine kept in the items themselves: each goes from NoSet to
 * ReticleCreated to Placed, and Update looks at those states to decide whether a new reticle is
 * due. The first step is made here directly, the second in a listener on the reticle's event.
 * Completion does not depend on placement: HandleMissionCompleted counts the flags whose
 * TargetReached is still false.
 */
#include "cargame/missions/player_mission_manager.h"

#include <algorithm>

#include "cargame/core/logger.h"
#include "cargame/reticle/ar_placement_reticle.h"

namespace {

void Write(engine::Application& app, const std::string& line) { Logger::Instance(app)->LogInfo(line); }

}  // namespace

void PlayerMissionManager::StartMission() {
  // Each placed copy is parented to its reticle holder, so destroying the holders removes the
  // copies too.
  for (const auto& child : gameObject().children()) app().Destroy(child.get());
  // Cleared before the checks, so a start that fails leaves no mission running instead of the
  // previous one.
  _currentMission.reset();
  if (playerMissions.empty()) return;
  // The sign is tested first because the cast would turn -1 into a huge index; the last test
  // refuses an empty slot.
  if (currentMissionNum < 0 || static_cast<size_t>(currentMissionNum) >= playerMissions.size() ||
      !playerMissions[static_cast<size_t>(currentMissionNum)]) {
    Logger::Instance(app())->LogError("Mission " + std::to_string(currentMissionNum) + " does not exist; " +
                                      std::to_string(playerMissions.size()) + " missions are set");
    return;
  }
  Write(app(), "Mission Activated...");
  _currentMission = playerMissions[static_cast<size_t>(currentMissionNum)];
  PlayerMission& mission = *_currentMission;
  // The mission object is shared with playerMissions and still holds the states of an earlier run,
  // so they are cleared here.
  mission.PlayerMissionState = PlayerMissionState::NoSet;
  for (PlayerItem& item : mission.PlayerItems) {
    item.PlacementState = PlacementState::NoSet;
    item.TargetReached = false;
  }
  Write(app(), "Mission Targets required " + std::to_string(MissionTargetCount()));
  if (mission.PlayerItems.empty())
    Logger::Instance(app())->LogWarning("Mission " + std::to_string(currentMissionNum) +
                                        " has no items: nothing to place, and it never completes");
}

void PlayerMissionManager::Update() {
  PlayerMission* mission = currentMission();
  // NoSet counts as running, since a start leaves the mission in that state.
  if (mission != nullptr && mission->PlayerMissionState < PlayerMissionState::Completed) CheckPlacementMissionStatus();
}

void PlayerMissionManager::CheckPlacementMissionStatus() {
  PlayerMission* mission = currentMission();
  if (mission == nullptr) return;
  std::vector<PlayerItem*> waiting;
  for (PlayerItem& item : mission->PlayerItems)
    if (item.PlacementState != PlacementState::Placed) waiting.push_back(&item);
  if (waiting.empty()) return;
  // A stable sort keeps list order among equals: priorities 5, 1, 1 are placed as second, third,
  // first.
  std::stable_sort(waiting.begin(), waiting.end(),
                   [](const PlayerItem* a, const PlayerItem* b) { return a->Priority < b->Priority; });
  PlayerItem* step = waiting.front();
  // The item in front already has a reticle out, so no other is made until it is placed.
  if (step->PlacementState != PlacementState::NoSet) return;

  engine::GameObject* holder = app().CreateObject(ItemTypeName(step->ItemType));
  holder->transform().SetParent(&transform(), false);
  auto* reticle = holder->AddComponent<ARPlacementReticle>();
  reticle->mainCamera = mainCamera;
  reticle->placedObject->Template = step->Template;
  reticle->placedObject->PlayerItem = step;
  reticle->offset = reticleOffset;
  // Marked at once, or the next frame would create a second holder for the same item.
  step->PlacementState = PlacementState::ReticleCreated;
  engine::Application* application = &app();
  // Added as soon as the reticle exists, so listeners added later find the item already marked
  // Placed.
  reticle->OnObjectPlaced.AddListener([application, step] {
    step->PlacementState = PlacementState::Placed;
    Write(*application, std::string("ItemType: ") + ItemTypeName(step->ItemType) + " placed");
  });
  Write(app(), std::string("ItemType: ") + ItemTypeName(step->ItemType) + " created");
}

void PlayerMissionManager::HandleMissionCompleted() {
  PlayerMission* mission = currentMission();
  int remaining = 0;
  if (mission != nullptr)
    for (const PlayerItem& item : mission->PlayerItems)
      remaining += item.ItemType == ItemType::Flag && !item.TargetReached ? 1 : 0;
  Write(app(), "Mission Targets remaining " + std::to_string(remaining));
  // The count is also 0 when no mission runs, hence the second test.
  if (remaining == 0 && mission != nullptr) {
    mission->PlayerMissionState = PlayerMissionState::Completed;
    OnMissionCompleted.Invoke();
  }
}

bool PlayerMissionManager::CarWasPlaced() const {
  PlayerMission* mission = currentMission();
  if (mission == nullptr) return false;
  return std::any_of(mission->PlayerItems.begin(), mission->PlayerItems.end(), [](const PlayerItem& item) {
    return item.ItemType == ItemType::Car && item.PlacementState == PlacementState::Placed;
  });
}

int32_t PlayerMissionManager::MissionTargetCount() const {
  PlayerMission* mission = currentMission();
  if (mission == nullptr) return 0;
  return static_cast<int32_t>(std::count_if(mission->PlayerItems.begin(), mission->PlayerItems.end(),
                                            [](const PlayerItem& item) { return item.ItemType == ItemType::Flag; }));
}

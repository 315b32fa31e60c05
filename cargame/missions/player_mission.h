// Mission data: the items of a mission (a car and flags) with their placement order and run-time
// states, the mission asset, and the placement record that each reticle owns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/game_object.h"

enum class ItemType : int32_t { NoSet = 0, Car = 1, Flag = 2 };
enum class PlacementState : int32_t { NoSet = 0, ReticleCreated = 1, Placed = 2 };
enum class PlayerMissionState : int32_t { NoSet = 0, Started = 1, Completed = 2 };

// "Car", "Flag", "NoSet".
const char* ItemTypeName(ItemType type);

struct PlayerItem {
  ::ItemType ItemType = ::ItemType::NoSet;
  int32_t Priority = 0;  // lower values are placed first
  float MinDistance = 1.0f;  // metres from the placed car
  ::PlacementState PlacementState = ::PlacementState::NoSet;
  // Copied into the scene when the item is placed: a car (with a CarController) or a flag with a
  // part on the layer "Target".
  engine::Ref<engine::GameObject> Template{};
  bool TargetReached = false;
};

// A mission asset. Its items are referred to by address while it runs, so the item list is fixed
// once a mission has started.
struct PlayerMission {
  std::vector<PlayerItem> PlayerItems;
  ::PlayerMissionState PlayerMissionState = ::PlayerMissionState::NoSet;
};

// What a reticle places: the template, its item and, once placed, the copy in the scene.
struct PlacedObjectState {
  engine::Ref<engine::GameObject> Template;
  ::PlayerItem* PlayerItem = nullptr;
  engine::Ref<engine::GameObject> Placement;
};

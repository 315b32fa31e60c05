// PlacedObjectItem: added to every placed copy, so that a collision with any part of the copy
// finds its mission item (through GetComponentInParent).
#pragma once

#include "cargame/missions/player_mission.h"
#include "engine/scene/component.h"

class PlacedObjectItem : public engine::Behaviour<PlacedObjectItem> {
 public:
  ::PlayerItem* PlayerItem = nullptr;
};

/*
 * Maps an item type to the name used for holders and log lines.
 */
#include "cargame/missions/player_mission.h"

const char* ItemTypeName(ItemType type) {
  switch (type) {
    case ItemType::Car:
      return "Car";
    case ItemType::Flag:
      return "Flag";
    case ItemType::NoSet:
      break;
  }
  return "NoSet";
}

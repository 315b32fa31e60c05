/*
 * Hands out the game's settings, or a default set when none are assigned, and turns on enhanced
 * touch at start-up.
 */
#include "cargame/core/game_manager.h"

#include "engine/input/enhanced_touch.h"

const ::GlobalGameSettings& GameManager::GlobalGameSettings() const {
  // Static, so the returned reference stays valid after the call.
  static const ::GlobalGameSettings empty;
  return globalGameSettings ? *globalGameSettings : empty;
}

void GameManager::Awake() { engine::EnhancedTouchSupport::Enable(app()); }

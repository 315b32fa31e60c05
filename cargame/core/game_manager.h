// GameManager: turns on enhanced touch (the list of active touches the placement reticle reads)
// when its object is created, and holds the game's settings asset.
#pragma once

#include <memory>

#include "cargame/core/global_game_settings.h"
#include "cargame/core/singleton.h"

class GameManager : public engine::Behaviour<GameManager, Marrow::Core::Singletons::Singleton<GameManager>> {
 public:
  std::shared_ptr<::GlobalGameSettings> globalGameSettings;

  // The settings asset; an empty one when the scene assigned none.
  const ::GlobalGameSettings& GlobalGameSettings() const;

  void Awake() override;
};

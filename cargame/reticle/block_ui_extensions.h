// BlockUIExtensions: whether a touch at a screen point lands on the game's UI, so that it must
// not place anything in the room.
#pragma once

#include <string>
#include <vector>

#include "engine/core/vector2.h"
#include "engine/scene/application.h"

class BlockUIExtensions {
 public:
  // `position` is in screen pixels with the origin at the bottom-left corner (as touches are).
  // True when touchable UI lies under it, unless any element hit there is named in
  // `ignoredUIElements` (the on-screen log, "Logger", lets touches through).
  static bool IsPointOverUIObject(engine::Application& app, engine::Vector2 position,
                                  const std::vector<std::string>& ignoredUIElements);
  static bool IsPointOverUIObject(engine::Vector2 position, const std::vector<std::string>& ignoredUIElements) {
    return IsPointOverUIObject(*engine::Application::Current(), position, ignoredUIElements);
  }
};

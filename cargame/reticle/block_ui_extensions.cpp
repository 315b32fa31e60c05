/*
 * Collects the raycast targets under a point and reports a hit only when there is at least one and
 * none carries an ignored name.
 */
#include "cargame/reticle/block_ui_extensions.h"

#include <algorithm>

#include "engine/ui/ui_system.h"

bool BlockUIExtensions::IsPointOverUIObject(engine::Application& app, engine::Vector2 position,
                                            const std::vector<std::string>& ignoredUIElements) {
  // Flips y to a top-left origin: on a 1920-pixel-high screen, y = 1900 becomes 20.
  engine::Vector2 topLeft{position.x, static_cast<float>(app.input().screen().height) - position.y};
  std::vector<engine::UIElement*> hits;
  for (engine::UIElement* element : app.Service<engine::UISystem>().RaycastAll(topLeft))
    if (element->raycastTarget) hits.push_back(element);
  if (hits.empty()) return false;
  return std::none_of(hits.begin(), hits.end(), [&](engine::UIElement* element) {
    return std::find(ignoredUIElements.begin(), ignoredUIElements.end(), element->gameObject().name) !=
           ignoredUIElements.end();
  });
}

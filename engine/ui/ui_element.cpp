/*
 * Places an element by recursing through its ancestors, adding each one's origin and ChildOffset
 * up to the screen, and asks the UI system for its look. Rectangles are computed anew on each
 * call, so a moved ancestor or a new scroll offset shows at once.
 */
#include "engine/ui/ui_element.h"

#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "engine/ui/ui_system.h"

namespace engine {

UIElement* UIElement::parentElement() const {
  // Ancestor objects without a UIElement are passed over and do not shift the element.
  for (GameObject* p = gameObject().parent(); p != nullptr; p = p->parent())
    if (auto* e = p->GetComponent<UIElement>()) return e;
  return nullptr;
}

Rect UIElement::screenRect() const {
  UIElement* parent = parentElement();
  Rect base = parent ? parent->screenRect()
                     : Rect{0, 0, static_cast<float>(app().input().screen().width),
                            static_cast<float>(app().input().screen().height)};
  if (parent != nullptr) {
    const Vector2 offset = parent->ChildOffset();
    base.x += offset.x;
    base.y += offset.y;
  }
  if (fillParent) return base;
  return {base.x + rect.x, base.y + rect.y, rect.width, rect.height};
}

SelectionState UIElement::selectionState(bool interactable) const {
  if (!interactable) return SelectionState::Disabled;
  const UISystem* ui = app().FindService<UISystem>();
  return ui != nullptr ? ui->StateOf(*this) : SelectionState::Normal;
}

}  // namespace engine

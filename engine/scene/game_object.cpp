/*
 * Implements an object's ownership, its active state and the attaching of components. Lifecycle
 * work starts from here only for an object in a scene that is no longer being built; until then
 * the change is just stored.
 */
#include "engine/scene/game_object.h"

#include "engine/scene/application.h"
#include "engine/scene/scene.h"

namespace engine {

GameObject::GameObject(std::string name_, Scene* scene) : name(std::move(name_)), _scene(scene) {}

GameObject::~GameObject() {
  // Children first, then components, so handles clear bottom-up.
  _children.clear();
  _components.clear();
}

Application& GameObject::app() const { return _scene->app(); }

bool GameObject::isTemplate() const { return _scene != nullptr && _scene->_isTemplateStore; }

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o != nullptr; o = o->_parent)
    if (!o->_activeSelf) return false;
  return !isTemplate();
}

void GameObject::SetActive(bool value) {
  if (_activeSelf == value) return;
  bool wasActive = activeInHierarchy();
  _activeSelf = value;
  bool nowActive = activeInHierarchy();
  // Under an inactive parent both values are false, so only the stored flag changes and no
  // callbacks run.
  if (wasActive == nowActive || _scene == nullptr || _scene->building()) return;
  app().ActivationChanged(*this, nowActive);
}

void GameObject::Attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->_gameObject = this;
  _components.push_back(std::move(component));
  if (_scene == nullptr || _scene->building() || !activeInHierarchy()) return;
  Application& a = app();
  // Joined before Awake so that lookups made there find it; a disabled component is woken but not
  // listed.
  if (c->_enabled) a._registry.Join(*c);
  a.Guard("Awake", [&] {
    c->_awoken = true;
    c->Awake();
  });
  a.SetEnabledState(*c, true);
}

}  // namespace engine

/*
 * Keeps a level's root objects and passes their ownership in and out. Templates live in a nested
 * Scene flagged as a store, so creating or adopting roots there skips TreeChanged.
 * Transform::SetParent uses Detach when a root gains a parent and AdoptRoot when an object loses
 * one.
 */
#include "engine/scene/scene.h"

#include "engine/scene/application.h"

namespace engine {

Scene::Scene(Application& app, std::string name, std::string path, int buildIndex)
    : _app(&app), _name(std::move(name)), _path(std::move(path)), _buildIndex(buildIndex) {}

Scene::~Scene() {
  // Roots go first; implicit member destruction runs in reverse declaration order and would drop
  // the templates before them.
  _roots.clear();
  _templates.reset();
}

GameObject* Scene::CreateObject(const std::string& name) {
  auto obj = std::make_unique<GameObject>(name, this);
  GameObject* raw = obj.get();
  _roots.push_back(std::move(obj));
  if (!_isTemplateStore) _app->TreeChanged();
  return raw;
}

GameObject* Scene::CreateTemplate(const std::string& name) {
  if (!_templates) {
    _templates = std::make_unique<Scene>(*_app, _name + " templates", _path, -1);
    // Set before the store's first object is made, since CreateObject reads it.
    _templates->_isTemplateStore = true;
  }
  return _templates->CreateObject(name);
}

GameObject* Scene::FindTemplate(const std::string& name) const {
  if (!_templates) return nullptr;
  for (const auto& r : _templates->_roots)
    if (r->name == name) return r.get();
  return nullptr;
}

std::unique_ptr<GameObject> Scene::Detach(GameObject* root) {
  for (auto it = _roots.begin(); it != _roots.end(); ++it)
    if (it->get() == root) {
      auto owned = std::move(*it);
      _roots.erase(it);
      return owned;
    }
  return nullptr;
}

void Scene::AdoptRoot(std::unique_ptr<GameObject> object) {
  _roots.push_back(std::move(object));
  if (!_isTemplateStore) _app->TreeChanged();
}

}  // namespace engine

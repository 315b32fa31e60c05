// GameObject: identity (name, tag, layer, active state), a Transform, components and children.
// A Scene owns its root objects; an object owns its components and its children. Hold objects
// through Ref<GameObject>; create them with Scene::CreateObject or Application::CreateObject and
// remove them with Application::Destroy (deferred to the end of the frame).
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace engine {

class Scene;

class GameObject : public EngineObject {
 public:
  GameObject(std::string name, Scene* scene);
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  Transform& transform() { return _transform; }
  const Transform& transform() const { return _transform; }
  Scene* scene() const { return _scene; }
  Application& app() const;

  bool activeSelf() const { return _activeSelf; }
  bool activeInHierarchy() const;
  // Activating wakes and enables the components of the subtree; deactivating disables them.
  void SetActive(bool value);
  bool CompareTag(const std::string& t) const { return tag == t; }
  // True for objects kept as templates: they take no part in the lifecycle.
  bool isTemplate() const;

  template <typename T, typename... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    Attach(std::move(owned));
    return raw;
  }
  template <typename T>
  T* GetComponent() const {
    for (const auto& c : _components)
      if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->_destroyRequested) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : _components)
      if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->_destroyRequested) out.push_back(t);
    return out;
  }
  // Depth first, this object first; inactive objects only when asked.
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const auto& child : _children)
      if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <typename T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (const auto& child : _children) child->GetComponentsInChildren<T>(out, includeInactive);
  }
  template <typename T>
  T* GetComponentInParent() const {
    for (const GameObject* o = this; o != nullptr; o = o->_parent)
      if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }

  const std::vector<std::unique_ptr<Component>>& components() const { return _components; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return _children; }
  GameObject* parent() const { return _parent; }

 private:
  friend class Transform;
  friend class Scene;
  friend class Application;
  friend class Component;
  friend class ComponentRegistry;

  void Attach(std::unique_ptr<Component> component);

  Transform _transform{*this};
  Scene* _scene;
  GameObject* _parent = nullptr;
  std::vector<std::unique_ptr<Component>> _components;
  std::vector<std::unique_ptr<GameObject>> _children;
  bool _activeSelf = true;
  uint64_t _order = 0;         // place in scene order, numbered by the ComponentRegistry
  uint64_t _destroyStamp = 0;  // the phase during which Destroy was called
};

template <typename T>
T* Component::GetComponent() const {
  return _gameObject->GetComponent<T>();
}

}  // namespace engine

// A scene: the root objects of one loaded level, plus the templates it keeps for copying.
// Scenes are created by the Application from the build list; one is active at a time, and one
// more, kept by the Application, holds the objects marked to survive scene loads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/game_object.h"

namespace engine {

class Application;

class Scene {
 public:
  Scene(Application& app, std::string name, std::string path, int buildIndex);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return _name; }
  const std::string& path() const { return _path; }
  int buildIndex() const { return _buildIndex; }
  Application& app() const { return *_app; }
  // True while the scene's builder runs: components added then are awoken together afterwards.
  bool building() const { return _building; }

  // A new root object (active, at the origin).
  GameObject* CreateObject(const std::string& name);
  // A template: an object tree kept out of the lifecycle, to be copied with Instantiate.
  GameObject* CreateTemplate(const std::string& name);
  GameObject* FindTemplate(const std::string& name) const;
  const std::vector<std::unique_ptr<GameObject>>& rootObjects() const { return _roots; }

 private:
  friend class Application;
  friend class GameObject;
  friend class Transform;
  friend class ComponentRegistry;

  std::unique_ptr<GameObject> Detach(GameObject* root);
  void AdoptRoot(std::unique_ptr<GameObject> object);

  Application* _app;
  std::string _name;
  std::string _path;
  int _buildIndex;
  bool _building = false;
  bool _isTemplateStore = false;
  std::vector<std::unique_ptr<GameObject>> _roots;
  std::unique_ptr<Scene> _templates;  // a store scene whose objects never run
};

}  // namespace engine

// Brings the scene list back from any other scene when five or more fingers touch the screen
// or the B key goes down. One live instance per Application survives every scene load; a later
// copy (made when the list scene loads again) removes itself at Start.
#pragma once

#include <string>

#include "engine/scene/application.h"

class ReturnToSceneSelector : public engine::Behaviour<ReturnToSceneSelector> {
 public:
  void Start() override;
  void Update() override;

  // The live instance of `app`, or nullptr before the first one started.
  static ReturnToSceneSelector* Instance(engine::Application& app);

 private:
  struct Statics {
    engine::Ref<ReturnToSceneSelector> _instance;
  };
  std::string _sceneName;
};

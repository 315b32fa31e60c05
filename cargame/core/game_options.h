// GameOptions: the mesh button. Each press switches the environment mesh between its visible
// material and an invisible one that still hides what lies behind real surfaces, and labels the
// button "MESHING ON" or "MESHING OFF" after the new state.
#pragma once

#include "arplatform/ar_mesh_manager.h"
#include "cargame/core/singleton.h"
#include "engine/ui/widgets.h"

class GameOptions : public engine::Behaviour<GameOptions, Marrow::Core::Singletons::Singleton<GameOptions>> {
 public:
  bool meshVisibilityOn = true;
  engine::Ref<arplatform::ARMeshManager> meshManager;

  // The mesh button's handler; `button` is the pressed button (its first text is relabelled).
  void ToggleMeshVisibility(engine::Button& button);
};

/*
 * Switches the environment mesh by passing on the flag before flipping it: a visible mesh (true)
 * asks for the invisible material.
 */
#include "cargame/core/game_options.h"

void GameOptions::ToggleMeshVisibility(engine::Button& button) {
  if (arplatform::ARMeshManager* manager = meshManager.get()) manager->useInvisibleMaterial = meshVisibilityOn;
  meshVisibilityOn = !meshVisibilityOn;
  if (engine::Text* label = button.gameObject().GetComponentInChildren<engine::Text>(true))
    label->text = meshVisibilityOn ? "MESHING ON" : "MESHING OFF";
}

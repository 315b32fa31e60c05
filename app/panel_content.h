// What the window's side panel shows for one phone: its scene's guide (app/guides), the scene's
// live next step (shell::SceneGuidance), the link to the relay while it is being opened, and in
// the scene list every scene of the build with its purpose.
#pragma once

#include "app/window/side_panel.h"
#include "engine/scene/application.h"

namespace torv {

SidePanelContent PanelContentFor(engine::Application& device, int deviceIndex);

}  // namespace torv

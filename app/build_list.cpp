#include "app/build_list.h"

#include "shell/shell_scenes.h"

namespace torv {

void AddBuildList(engine::Application& app) {
  app.AddSceneToBuild("shell/SceneSelector.scene", shell::BuildSceneSelectorScene);
  app.AddSceneToBuild("shell/LogDemo.scene", shell::BuildLogDemoScene);
  app.AddSceneToBuild("shell/TouchDemo.scene", shell::BuildTouchDemoScene);
}

}  // namespace torv

#include "app/build_list.h"

#include "networking/networking_scenes.h"
#include "shell/shell_scenes.h"

namespace torv {

void AddBuildList(engine::Application& app) {
  app.AddSceneToBuild("shell/SceneSelector.scene", shell::BuildSceneSelectorScene);
  app.AddSceneToBuild("shell/LogDemo.scene", shell::BuildLogDemoScene);
  app.AddSceneToBuild("shell/TouchDemo.scene", shell::BuildTouchDemoScene);
  app.AddSceneToBuild("networking/LowLevelNetworking.scene", Korvel::TORVExamples::BuildLowLevelNetworkingScene);
  app.AddSceneToBuild("networking/PersistentKeyValue.scene", Korvel::TORVExamples::BuildPersistentKeyValueScene);
}

}  // namespace torv

/*
 * Fixes the order of the showcase's scenes and turns what a user typed into a position in that
 * order. AddBuildList registers a name and a builder function for each scene, and the order of the
 * calls gives the build index. ResolveScene and UnknownSceneMessage read the list back from the
 * application, so they need it to be filled first. The list is shorter in a build without AR, so
 * the valid range is taken from the application, not from a constant.
 */
#include "app/build_list.h"

#include "networking/networking_scenes.h"
#ifdef TORV_HAS_AR
#include "cargame/car_game_scene.h"
#include "gameboard/scene/gameboard_scene.h"
#include "networking/pong/pong_scene.h"
#include "networking/ponghlapi/pong_hlapi_scene.h"
#include "networking/sharedar/shared_ar_scenes.h"
#include "sharedspace/localization/localization_scene.h"
#include "sharedspace/markersync/marker_sync_scene.h"
#include "sharedspace/playthrough/playthrough_scene.h"
#include "understanding/anchors/anchors_scenes.h"
#include "understanding/depth/depth_scenes.h"
#include "understanding/preloading/preloading_scene.h"
#include "understanding/meshing/meshing_scenes.h"
#include "understanding/semantics/semantics_scenes.h"
#include "understanding/imagedetection/image_detection_scene.h"
#include "understanding/rendering/rendering_scene.h"
#endif
#include "shell/shell_scenes.h"

namespace torv {

// Call it once on an application before loading scene 0. Inserting or moving a line renumbers the
// scenes after it, which changes what a numeric scene argument selects; new scenes at the end
// leave existing indexes alone.
void AddBuildList(engine::Application& app) {
  app.AddSceneToBuild("shell/SceneSelector.scene", shell::BuildSceneSelectorScene);
  app.AddSceneToBuild("shell/LogDemo.scene", shell::BuildLogDemoScene);
  app.AddSceneToBuild("shell/TouchDemo.scene", shell::BuildTouchDemoScene);
  app.AddSceneToBuild("networking/LowLevelNetworking.scene", Korvel::TORVExamples::BuildLowLevelNetworkingScene);
  app.AddSceneToBuild("networking/PersistentKeyValue.scene", Korvel::TORVExamples::BuildPersistentKeyValueScene);
#ifdef TORV_HAS_AR
  // The scenes above are in both kinds of build and keep indexes 0 to 4. The AR scenes follow from
  // index 5, up to 23 for the last one.
  app.AddSceneToBuild("gameboard/Gameboard.scene", Korvel::TORVExamples::BuildGameboardScene);
  app.AddSceneToBuild("networking/Pong.scene", Korvel::TORVExamples::Pong::BuildPongScene);
  app.AddSceneToBuild("networking/PongHLAPI.scene", Korvel::TORVExamples::PongHLAPI::BuildPongHLAPIScene);
  app.AddSceneToBuild("networking/SharedARSession.scene", Korvel::TORVExamples::BuildSharedArSessionScene);
  app.AddSceneToBuild("networking/PeerSyncState.scene", Korvel::TORVExamples::BuildPeerSyncStateScene);
  app.AddSceneToBuild("understanding/AnchorsWithoutPlanes.scene", Korvel::TORVExamples::BuildAnchorsScene);
  app.AddSceneToBuild("understanding/HitTester.scene", Korvel::TORVExamples::BuildHitTesterScene);
  app.AddSceneToBuild("understanding/Depth.scene", Korvel::TORVExamples::BuildDepthScene);
  app.AddSceneToBuild("understanding/DepthMeshOcclusion.scene", Korvel::TORVExamples::BuildDepthMeshOcclusionScene);
  app.AddSceneToBuild("understanding/Preloading.scene", Korvel::TORVExamples::Preloading::BuildPreloadingScene);
  app.AddSceneToBuild("understanding/SemanticSegmentation.scene",
                      Korvel::TORVExamples::BuildSemanticSegmentationScene);
  app.AddSceneToBuild("understanding/Meshing.scene", Korvel::TORVExamples::BuildMeshingScene);
  app.AddSceneToBuild("understanding/MeshingSemantics.scene", Korvel::TORVExamples::BuildMeshingSemanticsScene);
  app.AddSceneToBuild("understanding/ImageDetection.scene", Korvel::TORVExamples::BuildImageDetectionScene);
  app.AddSceneToBuild("cargame/CarGame.scene", BuildCarGameScene);
  app.AddSceneToBuild("sharedspace/Localization.scene", Korvel::TORVExamples::Localization::BuildLocalizationScene);
  app.AddSceneToBuild("sharedspace/MarkerSync.scene", Korvel::TORVExamples::MarkerSync::BuildMarkerSyncScene);
  app.AddSceneToBuild("sharedspace/MockPlaythrough.scene", Korvel::TORVExamples::Vantle::BuildMockPlaythroughScene);
  app.AddSceneToBuild("understanding/RenderingDemo.scene", Korvel::TORVExamples::Rendering::BuildRenderingScene);
#endif
}

// Text made only of digits is always taken as an index, never as a name. Anything else, including
// an empty string or "-1", goes to the name lookup.
int ResolveScene(const engine::Application& app, const std::string& scene) {
  if (!scene.empty() && scene.find_first_not_of("0123456789") == std::string::npos) {
    // Six digits at most, so std::stoi cannot overflow: 999999 fits in an int. Leading zeros count
    // towards the length, so "007" is index 7 but "0000007" gives -1.
    if (scene.size() > 6) return -1;
    const int index = std::stoi(scene);
    return index < app.sceneCountInBuildSettings() ? index : -1;
  }
  return app.FindBuildIndex(scene);
}

// Meant for the case where ResolveScene gave -1; it does not check the scene again.
std::string UnknownSceneMessage(const engine::Application& app, const std::string& scene) {
  // Indexes start at 0, so the last valid one is the count less one: 23 for 24 scenes.
  return "no scene \"" + scene + "\" in the build list (a name, or an index from 0 to " +
         std::to_string(app.sceneCountInBuildSettings() - 1) + ": see `torv scenes`)";
}

}  // namespace torv

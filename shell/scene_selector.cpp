/*
 * Draws a button for each scene of the build with immediate-mode GUI calls and loads the one that
 * is pressed. Start caches the scene count, screen measures and version strings; OnGUI derives its
 * styles from them on its first pass, then redraws the list on each pass and carries the scroll
 * position over to the next.
 */
#include "shell/scene_selector.h"

#include <cmath>

#include "arplatform/platform_info.h"
#include "engine/core/engine_info.h"

using namespace engine;

std::string SceneSelector::LabelFromPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SceneSelector::Start() {
  Application& a = app();
  scenes = a.sceneCountInBuildSettings();
  screenHeight = static_cast<float>(a.input().screen().height);
  screenWidth = static_cast<float>(a.input().screen().width);
  entryWidth = static_cast<float>(a.input().screen().width) - screenWidth * 0.1f;
  entryHeight = static_cast<float>(a.input().screen().height) * 0.1f;
  auto& info = a.Service<arplatform::PlatformInfo>();
  torvVersion = info.version();
  torvIntOrExt = info.requiresAuthentication() ? "EXT" : "INT";
}

void SceneSelector::OnGUI() {
  GUISkin& skin = GUI::skin();
  if (!fontStyle) {
    GUIStyle style = skin.button;
    // Rounds down after scaling: at a width of 720, 47 * 720 / 1080 = 31.33 becomes 31.
    style.fontSize = static_cast<int>(std::floor(fontSize * screenWidth / 1080.0f));
    fontStyle = style;
    scrollviewPos = Rect(0, 0, screenWidth, screenHeight);
    // Fifteen scenes on a 1920-pixel-high screen give a content height of 15 * 192 = 2880 pixels.
    viewport = Rect(0, 0, entryWidth, entryHeight * static_cast<float>(scenes));
    vertStyle = skin.verticalScrollbar;
    vertStyle.fixedWidth = screenWidth * 0.1f;
    // The thumb width is set on the skin itself, because the BeginScrollView call below passes
    // only the two bar styles.
    skin.verticalScrollbarThumb.fixedWidth = screenWidth * 0.1f;
    horizStyle = skin.horizontalScrollbar;
  }

  scrollPos = GUI::BeginScrollView(scrollviewPos, scrollPos, viewport, horizStyle, vertStyle);
  for (int i = 0; i < scenes; ++i) {
    std::string label = LabelFromPath(app().GetScenePathByBuildIndex(i));
    if (GUI::Button(Rect(0, static_cast<float>(i) * entryHeight, screenWidth, entryHeight), label, *fontStyle)) {
      app().log().Info("TORV Examples: Loading scene " + label);
      app().LoadScene(i);
      // Leaves the loop instead of returning, so EndScrollView still closes the view opened above.
      break;
    }
  }
  GUI::EndScrollView();

  GUIStyle labelStyle = skin.button;
  labelStyle.fontSize = static_cast<int>(std::floor(screenWidth * 40.0f / 1080.0f));
  std::string text = "TORV Version: " + torvVersion + " \n TORV Int/Ext: " + torvIntOrExt + " \n " +
                     EngineInfo::Name() + " Version: " + EngineInfo::Version();
  GUI::Label(Rect(10, 10, screenWidth * 0.5f, screenHeight / 10.0f), text, labelStyle);
}

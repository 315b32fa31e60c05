// The scene list: a full-screen, vertically scrolling list with one button per scene of the
// build list (its path's file name), plus a version label in the top-left corner. Tapping an
// entry loads that scene. Screen metrics are read once at Start; styles on the first UI pass.
#pragma once

#include <optional>
#include <string>

#include "engine/ui/gui_style.h"
#include "engine/ui/ui_system.h"

class SceneSelector : public engine::Behaviour<SceneSelector> {
 public:
  // Design font size of the entries for a 1080-pixel-wide screen.
  float fontSize = 47.0f;

  void Start() override;
  void OnGUI() override;

  // The label of a build path: everything after its last "/" (the whole path without one).
  static std::string LabelFromPath(const std::string& path);

 private:
  engine::Vector2 scrollPos;
  int scenes = 0;
  float entryHeight = 0.0f;
  float entryWidth = 0.0f;
  float screenHeight = 0.0f;
  float screenWidth = 0.0f;
  std::optional<engine::GUIStyle> fontStyle;
  engine::GUIStyle vertStyle;
  engine::GUIStyle horizStyle;
  engine::Rect scrollviewPos;
  engine::Rect viewport;
  std::string torvVersion;
  std::string torvIntOrExt;
};

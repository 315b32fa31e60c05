// Styles of the immediate-mode UI. A skin holds the default styles; code copies a style and
// changes its font size or fixed width, as the shell's scene list does. Sizes are screen pixels.
#pragma once

#include "engine/core/color.h"

namespace engine {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
                        LowerCenter, LowerRight };

struct GUIStyle {
  // 0 means the skin's default font size (`GUISkin::defaultFontSize`).
  int fontSize = 0;
  // 0 means not fixed: the rectangle given to the control decides.
  float fixedWidth = 0.0f;
  float fixedHeight = 0.0f;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool wordWrap = false;
  Color textColor = Color::white();
  Color background = Color(0.25f, 0.25f, 0.27f, 0.9f);
  // Pressed (a touch that began on the control is down on it).
  Color backgroundActive = Color(0.40f, 0.42f, 0.48f, 0.95f);
  // Under a hover pointer (the window's mouse with no button held); touch screens never hover.
  Color backgroundHover = Color(0.33f, 0.36f, 0.44f, 0.92f);
  Color border = Color(0.55f, 0.55f, 0.6f, 1.0f);
  Color borderHover = Color(0.55f, 0.75f, 1.0f, 1.0f);
  float padding = 6.0f;
};

struct GUISkin {
  int defaultFontSize = 24;
  GUIStyle button;
  GUIStyle label;
  GUIStyle box;
  GUIStyle textField;
  GUIStyle verticalScrollbar;
  GUIStyle verticalScrollbarThumb;
  GUIStyle horizontalScrollbar;
  GUIStyle horizontalScrollbarThumb;

  GUISkin();
};

inline GUISkin::GUISkin() {
  label.background = Color::clear();
  label.border = Color::clear();
  label.alignment = TextAnchor::UpperLeft;
  label.wordWrap = true;
  box.alignment = TextAnchor::UpperCenter;
  textField.alignment = TextAnchor::MiddleLeft;
  textField.background = Color(0.12f, 0.12f, 0.14f, 0.95f);
  verticalScrollbar.fixedWidth = 24.0f;
  verticalScrollbar.background = Color(0.1f, 0.1f, 0.12f, 0.6f);
  verticalScrollbarThumb.fixedWidth = 24.0f;
  verticalScrollbarThumb.background = Color(0.6f, 0.6f, 0.65f, 0.9f);
  horizontalScrollbar.fixedHeight = 24.0f;
  horizontalScrollbar.background = Color(0.1f, 0.1f, 0.12f, 0.6f);
  horizontalScrollbarThumb.fixedHeight = 24.0f;
  horizontalScrollbarThumb.background = Color(0.6f, 0.6f, 0.65f, 0.9f);
}

}  // namespace engine

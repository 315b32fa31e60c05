// What the UI wants drawn this frame, in screen pixels with the origin at the top-left corner:
// filled rectangles, outlines, texts and images, each clipped to a rectangle. Both the retained
// widgets and the immediate-mode pass append here; the UI system turns the list into Dear ImGui
// draw data when a picture is wanted. Headless runs that take no picture only keep the list.
#pragma once

#include <string>
#include <vector>

#include "engine/core/rect.h"
#include "engine/render/texture.h"
#include "engine/ui/gui_style.h"

namespace engine {

struct UIDrawCommand {
  enum class Kind { Fill, Outline, Text, Image };
  Kind kind = Kind::Fill;
  Rect rect;
  Rect clip;
  Color color;
  std::string text;
  float fontSize = 24.0f;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wordWrap = false;
  const Texture2D* texture = nullptr;
};

class UIDrawList {
 public:
  void Clear() { _commands.clear(); }
  void PushClip(Rect clip);
  void PopClip();
  Rect currentClip() const;
  void SetScreen(Rect screen) { _screen = screen; }

  void Fill(Rect r, Color c);
  void Outline(Rect r, Color c);
  void Text(Rect r, const std::string& text, float fontSize, Color c, TextAnchor alignment, bool wordWrap);
  void Image(Rect r, const Texture2D* texture, Color tint);

  const std::vector<UIDrawCommand>& commands() const { return _commands; }

 private:
  std::vector<UIDrawCommand> _commands;
  std::vector<Rect> _clips;
  Rect _screen;
};

// Intersection of two rectangles; zero size when they do not overlap.
Rect IntersectRects(const Rect& a, const Rect& b);

}  // namespace engine

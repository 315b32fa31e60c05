// RichText: a UI text that understands colour markup, "<color=\"green\">text</color>" or
// "<color=#rrggbb>", as the game log writes its lines. Each line is drawn on its own, one line of
// 1.25 × the font size below the other, in the colour open at its start (the text's own colour
// outside any tag); the tags themselves are not shown. With wordWrap a long line wraps onto as
// many lines as it needs at the element's width, and the next line starts below them.
#pragma once

#include <string>
#include <vector>

#include "engine/ui/widgets.h"

class RichText : public engine::Behaviour<RichText, engine::Text> {
 public:
  struct Run {
    std::string text;
    engine::Color color;
  };
  // The visible lines of `markup`, one run each, in the colour that applies to it.
  static std::vector<Run> Lines(const std::string& markup, engine::Color baseColor);

  void Draw(engine::UIDrawList& list) const override;
  float PreferredHeight() const override;

 private:
  // Rows each line of `text` takes at the current width (1 without wrapping).
  std::vector<int> Rows(const std::vector<Run>& lines) const;
};

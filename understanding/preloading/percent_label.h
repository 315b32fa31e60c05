// Writes a slider's value as a whole percentage of its range ("42 %") into a text every frame,
// so a progress bar reads as a percentage. Rounded down: "100 %" only when the bar is full.
#pragma once

#include <string>

#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::Preloading {

// "0 %" to "100 %" for a fraction of 0 to 1 (clamped; not-a-number reads "0 %").
std::string PercentText(float fraction);

class PercentLabel : public engine::Behaviour<PercentLabel> {
 public:
  engine::Ref<engine::Slider> slider;
  engine::Ref<engine::Text> label;

  void LateUpdate() override;
};

}  // namespace Korvel::TORVExamples::Preloading

// Draws a slider's value as a filled bar: an image under the slider whose width follows the
// slider's value between its minimum and maximum, every frame.
#pragma once

#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::Preloading {

class SliderFill : public engine::Behaviour<SliderFill> {
 public:
  engine::Ref<engine::Slider> slider;
  engine::Ref<engine::Image> fill;
  float fullWidth = 0.0f;  // the fill's width at the maximum

  void LateUpdate() override {
    auto* s = slider.get();
    auto* f = fill.get();
    if (s == nullptr || f == nullptr || !(s->maxValue > s->minValue)) return;
    float t = (s->value() - s->minValue) / (s->maxValue - s->minValue);
    f->rect.width = fullWidth * (t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t);
  }
};

}  // namespace Korvel::TORVExamples::Preloading

/*
 * Turns a slider's position within its range into a percentage text, refreshed in LateUpdate so
 * that it follows values set during the same frame's Update.
 */
#include "understanding/preloading/percent_label.h"

#include <cmath>

namespace Korvel::TORVExamples::Preloading {

std::string PercentText(float fraction) {
  // Written as a negated comparison because not-a-number fails every comparison and so lands here
  // with zero and negatives.
  if (!(fraction > 0.0f)) return "0 %";
  // A hair over the float's rounding, so 0.29 reads 29 and not 28.
  const int percent = fraction >= 1.0f ? 100 : static_cast<int>(std::floor(fraction * 100.0f + 1e-4f));
  return std::to_string(percent) + " %";
}

void PercentLabel::LateUpdate() {
  const engine::Slider* s = slider.get();
  engine::Text* t = label.get();
  // An empty or reversed range would divide by zero or flip the sign, so the label keeps its last
  // text.
  if (s == nullptr || t == nullptr || !(s->maxValue > s->minValue)) return;
  t->text = PercentText((s->value() - s->minValue) / (s->maxValue - s->minValue));
}

}  // namespace Korvel::TORVExamples::Preloading

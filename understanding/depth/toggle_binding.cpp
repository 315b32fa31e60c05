/*
 * Passes a toggle's changes to the handler while enabled, if both are set.
 */
#include "understanding/depth/toggle_binding.h"

namespace Korvel::TORVExamples {

void ToggleBinding::OnEnable() {
  if (toggle && handler) _sub = toggle->onValueChanged.Subscribe([this](bool on) { handler(on); });
}

}  // namespace Korvel::TORVExamples

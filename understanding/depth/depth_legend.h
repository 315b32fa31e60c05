// The key to the depth colour map: a bar running through the map's colours from near (0 m) to far
// (the map's far end and beyond), with the distances in metres under it. The legend shows itself
// only while `shownWhen` says the colour map is on screen (checked every frame), so it never
// explains a picture that is not there.
#pragma once

#include <functional>

#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

class DepthLegend : public engine::Behaviour<DepthLegend> {
 public:
  engine::Ref<engine::GameObject> panel;  // the legend's drawing (a child object)
  std::function<bool()> shownWhen;

  void LateUpdate() override;
  bool shown() const { return panel && panel->activeSelf(); }
};

// The legend in `rect` (top-left screen pixels), hidden until `shownWhen` holds.
DepthLegend* MakeDepthLegend(engine::Scene& scene, engine::Rect rect, std::function<bool()> shownWhen);

}  // namespace Korvel::TORVExamples

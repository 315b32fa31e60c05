// PeerDirectionMarkers: labels on this phone's screen for the other phones of a shared-AR
// session. A phone model three metres away is only a few pixels tall, and one out of view is not
// seen at all, so each peer whose indicator has a pose gets a label with its short form and
// distance: just above the model, pointing down at it, when it is in view; at the screen's edge
// with an arrow towards it when it is not (behind the camera included).
//
// `indicators` reads the owning component's table each frame (the table outlives no component:
// the function returns null once its owner is gone). The labels are worked out in LateUpdate,
// after the frame's poses, and drawn as part of the retained UI.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/rect.h"
#include "engine/ui/ui_element.h"
#include "networking/sharedar/peer_indicators.h"

namespace Korvel::TORVExamples::Helpers {

class PeerDirectionMarkers : public engine::Behaviour<PeerDirectionMarkers, engine::UIElement> {
 public:
  std::function<const PeerIndicators*()> indicators;
  int fontSize = 30;
  // Keeps edge labels this far from the screen's sides (pixels).
  float margin = 16.0f;

  PeerDirectionMarkers() { raycastTarget = false; }

  void LateUpdate() override;
  void Draw(engine::UIDrawList& list) const override;
  // Every label's text, one a line ("→ Peer: 1a2b3c 2.4 m"), for lookups by scripts and tests.
  std::string DisplayText() const override;

  struct Marker {
    std::string text;
    engine::Rect rect;  // screen pixels, top-left origin
    bool inView = false;
  };
  const std::vector<Marker>& markers() const { return _markers; }

 private:
  engine::Transient<std::vector<Marker>> _markers;
};

}  // namespace Korvel::TORVExamples::Helpers

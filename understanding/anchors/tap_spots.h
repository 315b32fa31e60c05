// Where on the screen a tap would land on a wanted surface, said in words a user can follow
// ("the bottom centre of the screen"): for the side panel's next step of the tap-to-place
// samples. A few spots in the lower two thirds of the screen (clear of the samples' titles and
// buttons at the top) are hit-tested as a tap there would be, and a spot counts only when a
// tap a little off it would land on the wanted surface too, so a user aiming by the words hits it.
// Cheap enough for once a frame: a few hit tests of one frame.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "arplatform/ar_frame.h"
#include "engine/core/vector2.h"

namespace Korvel::TORVExamples {

struct TapSpot {
  engine::Vector2 fraction;  // of the screen, (0, 0) top-left
  std::string words;         // "the bottom centre of the screen"
};

// Whether the first hit of a tap is on the wanted surface.
using TapAccept = std::function<bool(const arplatform::ARHitTestResult& first)>;

// The first spot, bottom row first and the centre before the sides, where a tap on `frame` with
// `kinds` (viewport `width` × `height` pixels) and taps a little around it all land as `accept`
// wants; none when no spot does.
std::optional<TapSpot> FindTapSpot(const arplatform::ARFrame& frame, int width, int height,
                                   arplatform::ARHitTestResultType kinds, const TapAccept& accept);

}  // namespace Korvel::TORVExamples

#include "understanding/anchors/tap_spots.h"

#include <array>

using namespace engine;
using namespace arplatform;

namespace Korvel::TORVExamples {

namespace {

struct Spot {
  float x, y;
  const char* words;
};

// Bottom row first: the floor is nearest the camera there, so it is the likeliest to be seen.
constexpr std::array<Spot, 9> kSpots{{
    {0.5f, 0.85f, "the bottom centre of the screen"},
    {0.25f, 0.85f, "the bottom left of the screen"},
    {0.75f, 0.85f, "the bottom right of the screen"},
    {0.5f, 0.7f, "the lower middle of the screen"},
    {0.25f, 0.7f, "the lower left of the screen"},
    {0.75f, 0.7f, "the lower right of the screen"},
    {0.5f, 0.55f, "the centre of the screen"},
    {0.25f, 0.55f, "the left of the screen, just below the middle"},
    {0.75f, 0.55f, "the right of the screen, just below the middle"},
}};

// How far off a spot (as a share of the screen) a tap aimed by its words may land.
constexpr float kAimX = 0.08f, kAimY = 0.05f;

}  // namespace

std::optional<TapSpot> FindTapSpot(const ARFrame& frame, int width, int height, ARHitTestResultType kinds,
                                   const TapAccept& accept) {
  if (width <= 0 || height <= 0) return std::nullopt;
  auto lands = [&](float fx, float fy) {
    // Hit tests take touch positions: pixels from the bottom-left corner.
    auto results = frame.HitTest(width, height, Vector2(fx * width, (1.0f - fy) * height), kinds);
    return !results.empty() && accept(results[0]);
  };
  for (const Spot& s : kSpots) {
    if (!lands(s.x, s.y)) continue;
    if (lands(s.x - kAimX, s.y) && lands(s.x + kAimX, s.y) && lands(s.x, s.y - kAimY) && lands(s.x, s.y + kAimY))
      return TapSpot{{s.x, s.y}, s.words};
  }
  return std::nullopt;
}

}  // namespace Korvel::TORVExamples

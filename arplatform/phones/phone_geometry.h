// PhoneGeometry: the body and screen of a simulated phone relative to its (rear) camera, so that
// every device can be a visible phone in a shared world and a point on one phone's screen has a
// known place in that phone's camera frame.
//
// The camera frame is the engine's: x right, y up (the top of the phone held upright), z forward
// out of the phone's back. The body is a box from z = −thickness (the screen's face, which faces
// −z) to z = 0 (the back, where the lens sits); the camera is `cameraFromTopMetres` below the
// body's top edge. The screen's physical size is its pixels over the screen density.
//
// Screen pixels run x right, y down from the screen's top-left (as the UI's rectangles do);
// "screen metres" run from the screen's centre, x right, y up, as seen from the front.
//
//   auto g = PhoneGeometry::ForScreen(app.input().screen());
//   engine::Vector3 p = g.ScreenMetresToCamera(g.PixelToScreenMetres({540, 960}));
#pragma once

#include "engine/core/vector2.h"
#include "engine/core/vector3.h"
#include "engine/input/input.h"

namespace arplatform::sim {

struct PhoneGeometry {
  int screenWidthPixels = 1080;
  int screenHeightPixels = 1920;
  float dpi = 420.0f;
  float bezelSideMetres = 0.003f;
  float bezelTopMetres = 0.012f;
  float bezelBottomMetres = 0.010f;
  float thicknessMetres = 0.008f;
  float cameraFromTopMetres = 0.010f;

  // A density outside 50..2000 dpi or a screen of no pixels falls back to the defaults.
  static PhoneGeometry ForScreen(const engine::Screen& screen);

  float screenWidthMetres() const;
  float screenHeightMetres() const;
  engine::Vector2 PixelToScreenMetres(engine::Vector2 pixel) const;
  engine::Vector2 ScreenMetresToPixel(engine::Vector2 metres) const;
  engine::Vector3 ScreenMetresToCamera(engine::Vector2 metres) const;
  // The screen's centre in the camera frame (on the front face).
  engine::Vector3 screenCentre() const;
  // The body box in the camera frame (its axes are the camera's).
  engine::Vector3 bodyMin() const;
  engine::Vector3 bodyMax() const;
};

}  // namespace arplatform::sim

// Whether a placed Pong court fits the simulated room: how far its plate runs past the walls on
// each of its four sides. The room is asked by ray casts across it (from above the furniture, so
// only walls count), along the court's own axes taken from the phone's session space to the room.
// For the next-step guidance of the desktop window; without a simulated room nothing is known.
#pragma once

#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/core/vector3.h"
#include "engine/scene/application.h"
#include "networking/pong/pong_court.h"

namespace Korvel::TORVExamples::Pong {

struct CourtFit {
  bool known = false;
  // Metres the plate reaches past the wall on its +x, -x, +z and -z side (session axes); 0 or
  // less where it stays inside.
  float overPlusX = 0, overMinusX = 0, overPlusZ = 0, overMinusZ = 0;
  // A plate up to this far into a wall still counts as fitting: the hand-made game's court is as
  // wide as the default room.
  static constexpr float kTolerance = 0.1f;
  bool fits() const {
    return !known ||
           (overPlusX <= kTolerance && overMinusX <= kTolerance && overPlusZ <= kTolerance && overMinusZ <= kTolerance);
  }
};

// The fit of a court of size `court` centred at `centre` (session space of `session`).
CourtFit MeasureCourtFit(engine::Application& app, const arplatform::SharedARNetworking& session,
                         engine::Vector3 centre, const PongTableSize& court);

}  // namespace Korvel::TORVExamples::Pong

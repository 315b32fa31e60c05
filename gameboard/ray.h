// Rays for queries against the board's surfaces are the engine's: an origin and a unit
// direction (the engine normalises it; a zero direction stays zero and misses every surface).
#pragma once

#include "engine/core/ray.h"

namespace Korvel::TORVExamples::Gameboard {

using Ray = engine::Ray;

}  // namespace Korvel::TORVExamples::Gameboard

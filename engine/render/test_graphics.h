// Test support: the headless GraphicsContext of a test process, made on first use and kept
// until the process ends (one context per process, as in the program).
#pragma once

#include "engine/render/graphics_context.h"

namespace engine::testing {

GraphicsContext& TestGraphics();

}  // namespace engine::testing

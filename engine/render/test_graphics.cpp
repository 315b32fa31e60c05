/*
 * Holds the context in a function-local static, so only the first call creates it.
 */
#include "engine/render/test_graphics.h"

#include <memory>

namespace engine::testing {

GraphicsContext& TestGraphics() {
  static std::unique_ptr<GraphicsContext> context = GraphicsContext::Create({.headless = true});
  return *context;
}

}  // namespace engine::testing

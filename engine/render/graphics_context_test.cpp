#include "engine/render/graphics_context.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;

// Its own test program: the EGL vendor list of a process is read once, so the failure is staged
// before any context exists.
TEST(GraphicsContext, NoUsableOpenGLIsAClearError) {
  ASSERT_EQ(GraphicsContext::Instance(), nullptr);
  setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
  try {
    auto gfx = GraphicsContext::Create({.headless = true});
    ADD_FAILURE() << "a context was made without any OpenGL driver";
  } catch (const GraphicsError& e) {
    EXPECT_NE(std::string(e.what()).find("No usable OpenGL"), std::string::npos) << e.what();
  }
  EXPECT_EQ(GraphicsContext::Instance(), nullptr);
}

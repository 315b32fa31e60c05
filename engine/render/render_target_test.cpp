#include "engine/render/render_target.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/primitive_meshes.h"
#include "engine/render/render_system.h"
#include "engine/render/test_graphics.h"
#include "engine/scene/application.h"

using namespace engine;
using engine::testing::TestGraphics;

namespace {

constexpr int kSize = 64;

struct Scene2 {
  Application app;
  RenderSystem& render = app.Service<RenderSystem>();
  std::shared_ptr<RenderTarget> target;
  Scene2() {
    render.Bind(TestGraphics());
    target = render.CreateRenderTarget({.width = kSize, .height = kSize, .objectIds = true});
  }
};

DrawItem CubeAt(Vector3 position, Color color, uint32_t id) {
  return {CreatePrimitiveMesh(PrimitiveType::Cube), Matrix4x4::Translate(position), Material::Unlit(color), id};
}

bool Near(Color a, Color b) {
  return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f && std::abs(a.b - b.b) < 0.02f;
}

}  // namespace

// A red cube 5 m ahead, a green one behind it and to the right: whatever the draw order, the
// near cube covers the far one, and colour, id and depth agree pixel by pixel.
TEST(RenderTarget, CubeSilhouetteAndDepthOrder) {
  Scene2 s;
  RenderView view = RenderView::FromPose({0, 0, 0}, Quaternion::identity(), 60.0f, 1.0f, 0.1f, 100.0f);
  const Color red = Color::red(), green = Color::green();
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst ? "near cube drawn first" : "far cube drawn first");
    std::vector<DrawItem> items = {CubeAt({0, 0, 5}, red, 1), CubeAt({0.6f, 0, 7}, green, 2)};
    if (!nearFirst) std::reverse(items.begin(), items.end());
    s.render.Render(*s.target, view, items, {.clearColor = Color::clear()});
    Texture2D color = s.target->ReadColor();
    Texture2D depth = s.target->ReadDepth();
    std::vector<uint32_t> ids = s.target->ReadObjectIds();
    auto id = [&](int x, int y) { return ids[static_cast<size_t>(y) * kSize + x]; };

    // The front face (z = 4.5, half size 0.5) spans 0.5 / 4.5 / tan(30°) × 32 ≈ 6.2 pixels each side.
    const int c = kSize / 2;
    for (int dx : {-5, 0, 5}) {
      EXPECT_TRUE(Near(color.GetPixel(c + dx, c), red)) << "x offset " << dx;
      EXPECT_EQ(id(c + dx, c), 1u);
      EXPECT_NEAR(depth.GetValue(c + dx, c), 4.5f, 0.01f);
    }
    EXPECT_FALSE(Near(color.GetPixel(c - 8, c), red));
    EXPECT_EQ(id(c, c + 8), 0u);
    // Right of the red cube only the green one shows: its front face at z = 6.5.
    EXPECT_TRUE(Near(color.GetPixel(c + 8, c), green));
    EXPECT_EQ(id(c + 8, c), 2u);
    EXPECT_NEAR(depth.GetValue(c + 8, c), 6.5f, 0.01f);
    // Nothing drawn: clear colour, id 0 and depth 0.
    EXPECT_EQ(color.GetPixel(1, 1).a, 0.0f);
    EXPECT_EQ(id(1, 1), 0u);
    EXPECT_EQ(depth.GetValue(1, 1), 0.0f);
  }
}

TEST(RenderTarget, ResizeKeepsWorkingAndBadSizesAreRefused) {
  Scene2 s;
  s.target->Resize(32, 16);
  EXPECT_EQ(s.target->width(), 32);
  RenderView view = RenderView::FromPose({0, 0, 0}, Quaternion::identity(), 60.0f, 2.0f, 0.1f, 100.0f);
  std::vector<DrawItem> items = {CubeAt({0, 0, 3}, Color::blue(), 7)};
  s.render.Render(*s.target, view, items);
  EXPECT_EQ(s.target->ReadObjectIds().size(), 32u * 16u);
  EXPECT_EQ(s.target->ReadObjectIds()[8 * 32 + 16], 7u);
  EXPECT_EQ(s.target->ReadColor().width(), 32);
  EXPECT_THROW(s.target->Resize(0, 10), GraphicsError);
  EXPECT_THROW(s.render.CreateRenderTarget({.width = 100000, .height = 4}), GraphicsError);
  // One context per process: a second is refused with a message.
  EXPECT_THROW(GraphicsContext::Create({.headless = true}), GraphicsError);
  // A target without an id attachment reads no ids.
  auto plain = s.render.CreateRenderTarget({.width = 8, .height = 8});
  EXPECT_TRUE(plain->ReadObjectIds().empty());
}

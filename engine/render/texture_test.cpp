/*
 * Checks Texture2D on the CPU alone and then through the renderer. Checker supplies a 2 × 2 image
 * whose four texels all differ, so a flipped axis or wrong neighbour shows up as a wrong colour.
 * DrawOnQuad renders a texture so that it maps one to one onto a 64 × 64 target, which lets target
 * pixel x be compared with u = (x + 0.5) / 64.
 */
#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include "engine/render/primitive_meshes.h"
#include "engine/render/render_system.h"
#include "engine/render/test_graphics.h"
#include "engine/scene/application.h"

using namespace engine;
using engine::testing::TestGraphics;

namespace {

// 2 × 2: red, green on the bottom row; blue, white on the top row.
std::shared_ptr<Texture2D> Checker(FilterMode filter) {
  auto t = std::make_shared<Texture2D>(2, 2);
  t->SetPixel(0, 0, Color::red());
  t->SetPixel(1, 0, Color::green());
  t->SetPixel(0, 1, Color::blue());
  t->SetPixel(1, 1, Color::white());
  t->filterMode = filter;
  t->Apply();
  return t;
}

// Draws `texture` unlit on a quad that exactly fills a 64 × 64 target and reads it back.
Texture2D DrawOnQuad(const TexturePtr& texture) {
  // The application and target last only for this call, while the GL context is shared by the
  // whole process. The returned texture is a CPU copy and outlives both.
  Application app;
  RenderSystem& render = app.Service<RenderSystem>();
  render.Bind(TestGraphics());
  auto target = render.CreateRenderTarget({.width = 64, .height = 64});
  // A 1 m quad seen from 0.5 / tan(30°) m with a 60° field of view fills the view.
  RenderView view = RenderView::FromPose({0, 0, -0.5f / std::tan(30.0f * Mathf::Deg2Rad)}, Quaternion::identity(),
                                         60.0f, 1.0f, 0.01f, 10.0f);
  std::vector<DrawItem> items = {
      {CreatePrimitiveMesh(PrimitiveType::Quad), Matrix4x4::identity(), Material::Unlit(Color::white(), texture), 0}};
  render.Render(*target, view, items);
  return target->ReadColor();
}

// Alpha is not compared. The default tolerance of 0.02 is about five 8-bit steps, which absorbs
// rounding.
void ExpectColor(Color actual, Color expected, float tolerance = 0.02f) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
}

}  // namespace

TEST(Texture2D, CpuSamplingFollowsFilterAndWrap) {
  auto t = Checker(FilterMode::Point);
  struct Case {
    FilterMode filter;
    TextureWrapMode wrap;
    float u, v;
    Color expected;
  };
  // Worked cases: clamped (1.7, -3) becomes (1, 0), whose column index 2 is held at 1, giving
  // green. Repeated u = -0.1 becomes 0.9, again column 1. Bilinear at the centre averages all four
  // texels to 0.5 grey, and v = 0.25 falls exactly on the bottom row's centres, so only red and
  // green mix. Repeating at u = 0 blends column 1, wrapped round from the left, with column 0.
  const Case cases[] = {
      {FilterMode::Point, TextureWrapMode::Clamp, 0.1f, 0.1f, Color::red()},
      {FilterMode::Point, TextureWrapMode::Clamp, 0.9f, 0.9f, Color::white()},
      {FilterMode::Point, TextureWrapMode::Clamp, 1.7f, -3.0f, Color::green()},
      {FilterMode::Point, TextureWrapMode::Repeat, 1.1f, 1.1f, Color::red()},
      {FilterMode::Point, TextureWrapMode::Repeat, -0.1f, 0.2f, Color::green()},
      {FilterMode::Bilinear, TextureWrapMode::Clamp, 0.5f, 0.5f, Color(0.5f, 0.5f, 0.5f)},
      {FilterMode::Bilinear, TextureWrapMode::Clamp, 0.5f, 0.25f, Color(0.5f, 0.5f, 0.0f)},
      {FilterMode::Bilinear, TextureWrapMode::Repeat, 0.0f, 0.25f, Color(0.5f, 0.5f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.u << ", " << c.v);
    t->filterMode = c.filter;
    t->wrapMode = c.wrap;
    ExpectColor(t->Sample(c.u, c.v), c.expected);
  }
  EXPECT_EQ(t->Sample(NAN, 0.5f), Color::clear());
}

TEST(Texture2D, VersionsAreUniqueAcrossTexturesAndCopies) {
  Texture2D a(4, 4), b(4, 4);
  EXPECT_NE(a.version(), b.version());
  uint64_t before = a.version();
  a.Apply();
  EXPECT_NE(a.version(), before);
  // This is copy construction, not assignment: equal pixels, but a version of its own.
  Texture2D copy = a;
  EXPECT_NE(copy.version(), a.version());
  EXPECT_EQ(copy.rgba(), a.rgba());
}

TEST(Texture2D, GpuSamplingMatchesFilterMode) {
  // Nearest: each quadrant is one texel; the bottom-left texel is at the bottom-left.
  Texture2D nearest = DrawOnQuad(Checker(FilterMode::Point));
  ExpectColor(nearest.GetPixel(8, 8), Color::red());
  ExpectColor(nearest.GetPixel(56, 8), Color::green());
  ExpectColor(nearest.GetPixel(8, 56), Color::blue());
  ExpectColor(nearest.GetPixel(56, 56), Color::white());
  // Just past the centre: 33.5 / 64 × 2 ≈ 1.05, so both indices are already 1.
  ExpectColor(nearest.GetPixel(33, 33), Color::white());
  // Bilinear: the centre blends all four, and matches the CPU sampler.
  auto smooth = Checker(FilterMode::Bilinear);
  Texture2D bilinear = DrawOnQuad(smooth);
  // The 32.5 is the centre of pixel 32, where the GPU evaluates the fragment.
  ExpectColor(bilinear.GetPixel(32, 32), smooth->Sample(32.5f / 64.0f, 32.5f / 64.0f), 0.03f);
  // Here u ≈ 0.13 lies left of the first texel centre, so clamping leaves only red and blue to
  // blend.
  ExpectColor(bilinear.GetPixel(8, 32), smooth->Sample(8.5f / 64.0f, 32.5f / 64.0f), 0.03f);
}

TEST(Texture2D, FloatTexturesShowAsGreyAndEditsReupload) {
  auto depth = std::make_shared<Texture2D>(4, 4, TextureFormat::RFloat);
  // Only the red component is kept by an RFloat texture.
  depth->Fill(Color(0.25f, 0, 0));
  ExpectColor(DrawOnQuad(depth).GetPixel(32, 32), Color(0.25f, 0.25f, 0.25f));
  // The same texture object, edited and applied, is uploaded again.
  depth->SetValue(0, 0, 1.0f);
  // Point filtering keeps the edited texel from blending with its neighbours.
  depth->filterMode = FilterMode::Point;
  depth->Apply();
  Texture2D shown = DrawOnQuad(depth);
  // Each texel covers 16 target pixels: pixel 2 falls in the edited texel 0, pixel 40 in the
  // untouched texel 2.
  ExpectColor(shown.GetPixel(2, 2), Color::white());
  ExpectColor(shown.GetPixel(40, 40), Color(0.25f, 0.25f, 0.25f));
}

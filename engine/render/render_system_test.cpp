#include "engine/render/render_system.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "engine/render/camera.h"
#include "engine/render/imgui_renderer.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/test_graphics.h"
#include "engine/scene/application.h"

using namespace engine;
using engine::testing::TestGraphics;

namespace {

constexpr int kW = 64;
constexpr int kH = 96;

// A device with a small screen, a main camera at the origin looking down +z and, optionally, a
// unit cube 4 m ahead.
class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    app.AddSceneToBuild("tests/Render.scene", [this](Scene& scene) {
      GameObject* cam = scene.CreateObject("Main Camera");
      cam->tag = "MainCamera";
      cam->AddComponent<Camera>()->fieldOfView = 60.0f;
      cube = CreatePrimitive(scene, PrimitiveType::Cube);
      cube->transform().position({0, 0, 4});
      cube->GetComponent<MeshRenderer>()->material(Material::Unlit(Color::red()));
    });
    app.LoadScene(0);
    app.Frame(1.0f / 60.0f);
    render.Bind(TestGraphics());
  }
  Color Centre() { return render.CaptureScreen().GetPixel(kW / 2, kH / 2); }

  Application app{ApplicationSettings{.screenWidth = kW, .screenHeight = kH}};
  RenderSystem& render = app.Service<RenderSystem>();
  GameObject* cube = nullptr;
};

bool Near(Color a, Color b, float tolerance = 0.02f) {
  return std::abs(a.r - b.r) < tolerance && std::abs(a.g - b.g) < tolerance && std::abs(a.b - b.b) < tolerance;
}

std::shared_ptr<Texture2D> Solid(int w, int h, TextureFormat format, Color c) {
  auto t = std::make_shared<Texture2D>(w, h, format);
  t->Fill(c);
  return t;
}

}  // namespace

TEST_F(Device, HeadlessDrawsOnlyWhenAPictureIsWanted) {
  app.Frame(1.0f / 60.0f);
  EXPECT_EQ(render.picturesDrawn(), 0);
  render.RequestPicture();
  EXPECT_TRUE(render.pictureWanted());
  app.Frame(1.0f / 60.0f);
  app.Frame(1.0f / 60.0f);
  EXPECT_EQ(render.picturesDrawn(), 1);
  render.drawEveryFrame(true);
  app.Frame(1.0f / 60.0f);
  app.Frame(1.0f / 60.0f);
  EXPECT_EQ(render.picturesDrawn(), 3);
  ASSERT_NE(render.screenTarget(), nullptr);
  EXPECT_EQ(render.screenTarget()->width(), kW);
  EXPECT_EQ(render.screenTarget()->height(), kH);
}

TEST_F(Device, BackgroundIsAGradientUntilAnImageIsSet) {
  cube->SetActive(false);
  Texture2D shot = render.CaptureScreen();
  ASSERT_EQ(shot.width(), kW);
  ASSERT_EQ(shot.height(), kH);
  Color top = shot.GetPixel(kW / 2, kH - 1), bottom = shot.GetPixel(kW / 2, 0);
  EXPECT_GT(top.r, bottom.r + 0.1f);
  EXPECT_NEAR(top.r, render.gradientTop.r, 0.03f);
  EXPECT_EQ(shot.GetPixel(0, 0).a, 1.0f);

  // A camera image as background: left half blue, right half yellow, shown without lighting.
  auto image = std::make_shared<Texture2D>(2, 1);
  image->filterMode = FilterMode::Point;
  image->SetPixel(0, 0, Color::blue());
  image->SetPixel(1, 0, Color::yellow());
  image->Apply();
  render.SetBackground(image);
  shot = render.CaptureScreen();
  EXPECT_TRUE(Near(shot.GetPixel(5, kH / 2), Color::blue()));
  EXPECT_TRUE(Near(shot.GetPixel(kW - 5, kH / 2), Color::yellow()));
  render.ClearBackground();
  EXPECT_TRUE(Near(render.CaptureScreen().GetPixel(kW / 2, kH - 1), top));
}

// Real depth written first hides the cube where real geometry is nearer (3 m) and not where it
// is farther (6 m); no depth (0) hides nothing.
TEST_F(Device, OcclusionDepthHidesVirtualObjectsBehindRealSurfaces) {
  const Color red = Color::red();
  ASSERT_TRUE(Near(Centre(), red));
  struct Case {
    float metres;
    bool cubeVisible;
  };
  for (Case c : {Case{3.0f, false}, Case{6.0f, true}, Case{0.0f, true}}) {
    SCOPED_TRACE(c.metres);
    render.SetOcclusionDepth(Solid(16, 9, TextureFormat::RFloat, Color(c.metres, 0, 0)));
    EXPECT_EQ(Near(Centre(), red), c.cubeVisible);
  }
  render.ClearOcclusionDepth();
  EXPECT_TRUE(Near(Centre(), red));
}

TEST_F(Device, MaterialKindsDecideWhatShows) {
  // A depth-only panel in front hides the cube and shows the background through itself.
  GameObject* panel = CreatePrimitive(*app.activeScene(), PrimitiveType::Quad);
  panel->transform().position({0, 0, 2});
  panel->GetComponent<MeshRenderer>()->material(Material::DepthOnly());
  Color background = render.CaptureScreen().GetPixel(kW / 2, kH / 2);
  EXPECT_FALSE(Near(background, Color::red()));
  // Hidden draws nothing at all.
  panel->GetComponent<MeshRenderer>()->material(Material::Hidden());
  EXPECT_TRUE(Near(Centre(), Color::red()));
  // Half-transparent blue blends over the red cube.
  panel->GetComponent<MeshRenderer>()->material(Material::Unlit(Color(0, 0, 1, 0.5f)));
  EXPECT_TRUE(Near(Centre(), Color(0.5f, 0, 0.5f), 0.03f));
  // A renderer's own material copy leaves the shared one alone.
  auto shared = Material::Unlit(Color::green());
  panel->GetComponent<MeshRenderer>()->sharedMaterial = shared;
  panel->GetComponent<MeshRenderer>()->material().color = Color::white();
  EXPECT_EQ(shared->color, Color::green());
  EXPECT_TRUE(Near(Centre(), Color::white()));
}

// Occluders are drawn only where visible objects can show, which must not let any of an object
// show through: a long floor running from behind the camera far ahead is hidden everywhere a
// depth-only wall nearer than it covers, at the bottom of the screen (its part just in front of
// the camera) as much as in the middle; and without anything visible the picture is the same.
TEST_F(Device, OccludersHideAllOfWhatLiesBehindThem) {
  cube->SetActive(false);
  const Color background = Centre();
  GameObject* floor = CreatePrimitive(*app.activeScene(), PrimitiveType::Cube);
  floor->transform().position({0, -1, 10});
  floor->transform().localScale({6, 0.1f, 24});  // from 2 m behind the camera to 22 m ahead
  floor->GetComponent<MeshRenderer>()->material(Material::Unlit(Color::green()));
  GameObject* wall = CreatePrimitive(*app.activeScene(), PrimitiveType::Quad);
  wall->transform().position({0, -0.42f, 1});
  wall->transform().localScale({4, 0.4f, 1});  // 1 m ahead, covering the screen's lowest quarter
  wall->GetComponent<MeshRenderer>()->material(Material::DepthOnly());
  Texture2D picture = render.CaptureScreen();
  int shown = 0;
  for (int y = 0; y < kH / 4; ++y)
    for (int x = 0; x < kW; ++x) shown += Near(picture.GetPixel(x, y), Color::green()) ? 1 : 0;
  EXPECT_EQ(shown, 0) << "floor pixels show through the occluder at the bottom of the screen";
  EXPECT_TRUE(Near(picture.GetPixel(kW / 2, kH / 2 - 8), Color::green())) << "the floor beyond the wall";
  floor->SetActive(false);
  EXPECT_TRUE(Near(Centre(), background));
}

// Closed meshes may have their inward faces culled, which must never change the picture: from
// inside, or mirrored by a negative scale, the cube still shows.
TEST_F(Device, ClosedMeshesShowFromInsideAndWhenMirrored) {
  cube->transform().localScale({-1, 1, 1});
  EXPECT_TRUE(Near(Centre(), Color::red()));
  cube->transform().position({0, 0, 0});
  cube->transform().localScale({10, 10, 10});
  EXPECT_TRUE(Near(Centre(), Color::red()));
}

TEST_F(Device, LitSurfacesAreShadedAndFacesDiffer) {
  cube->GetComponent<MeshRenderer>()->material(Material::Lit(Color::white()));
  cube->transform().eulerAngles({30, 40, 0});
  Texture2D lit = render.CaptureScreen();
  // Three faces are in view; two pixels on different faces differ in brightness.
  Color upper = lit.GetPixel(kW / 2, kH / 2 + 8), lower = lit.GetPixel(kW / 2, kH / 2 - 6);
  EXPECT_GT(std::abs(upper.r - lower.r), 0.05f);
  EXPECT_LT(upper.r, 1.0f);
}

TEST_F(Device, EditedMeshesAreUploadedAgain) {
  MeshFilter* filter = cube->GetComponent<MeshFilter>();
  cube->GetComponent<MeshRenderer>()->material(Material::Unlit(Color::white()));
  Mesh& mesh = filter->mesh();
  mesh.MarkDynamic();
  for (Color c : {Color::green(), Color::blue()}) {
    mesh.SetColors(std::vector<Color>(mesh.vertexCount(), c));
    mesh.Submit();
    EXPECT_TRUE(Near(Centre(), c));
  }
  // The shared built-in cube was not changed by the edit.
  EXPECT_TRUE(BuiltinMesh(app, PrimitiveType::Cube)->colors().empty());
}

TEST_F(Device, MeshWithBadIndicesIsReportedAndNotDrawn) {
  std::vector<std::string> errors;
  auto sub = app.log().logMessageReceived().Subscribe([&](const std::string& text, const std::string&, LogType type) {
    if (type == LogType::Error) errors.push_back(text);
  });
  Mesh& mesh = cube->GetComponent<MeshFilter>()->mesh();
  mesh.SetTriangles({0, 1, 99});
  mesh.Submit();
  EXPECT_FALSE(Near(Centre(), Color::red()));
  EXPECT_FALSE(Near(Centre(), Color::red()));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("index 99"), std::string::npos);
}

TEST_F(Device, DebugShapesShowOnlyWithTheOverlay) {
  cube->SetActive(false);
  app.debugDraw().DrawCube({0, 0, 3}, {1, 1, 1}, Color::green());
  EXPECT_FALSE(Near(Centre(), Color::green()));
  render.debugOverlay(true);
  EXPECT_TRUE(Near(Centre(), Color::green()));
  // Shapes last one frame.
  app.Frame(1.0f / 60.0f);
  EXPECT_FALSE(Near(Centre(), Color::green()));
}

// The UI layer's ImGui draw data lands on top of the scene at logical pixels (origin top-left),
// and the context's font atlas is uploaded and given a texture id.
TEST_F(Device, UIDrawDataIsDrawnOverTheSceneWithItsFontAtlas) {
  ImGuiContext* ui = ImGui::CreateContext();
  ImGui::SetCurrentContext(ui);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(kW, kH);
  io.DeltaTime = 1.0f / 60.0f;
  io.IniFilename = nullptr;
  io.Fonts->Build();
  ImGui::NewFrame();
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  draw->AddRectFilled(ImVec2(0, 0), ImVec2(20, 10), IM_COL32(0, 0, 255, 255));  // top-left corner
  draw->AddText(ImVec2(2, 60), IM_COL32(255, 255, 255, 255), "WWWW");
  const ImVec2 textSize = ImGui::CalcTextSize("WWWW");
  ImGui::Render();
  ImDrawData* drawData = ImGui::GetDrawData();
  render.SetUISource([&] { return UIDrawFrame{ui, drawData}; });
  ImGui::SetCurrentContext(nullptr);

  Texture2D shot = render.CaptureScreen();
  EXPECT_NE(io.Fonts->TexID, nullptr);
  EXPECT_TRUE(Near(shot.GetPixel(5, kH - 3), Color::blue()));
  EXPECT_FALSE(Near(shot.GetPixel(5, 3), Color::blue()));
  EXPECT_TRUE(Near(shot.GetPixel(kW / 2, kH / 2), Color::red()));  // the cube is still there
  // The text's box holds glyphs: some white pixels, but far from a solid block (which is what
  // glyph quads drawn without the atlas look like).
  int white = 0;
  const int top = 60, bottom = 60 + static_cast<int>(textSize.y), right = 2 + static_cast<int>(textSize.x);
  for (int y = kH - bottom; y < kH - top; ++y)
    for (int x = 2; x < right; ++x) white += shot.GetPixel(x, y).g > 0.9f ? 1 : 0;
  EXPECT_GT(white, 10);
  EXPECT_LT(white, 0.6f * textSize.x * textSize.y);

  render.SetUISource(nullptr);
  ImGui::DestroyContext(ui);
}

// A UI layer may turn its atlas into a Texture2D of its own; the renderer then keeps its TexID.
TEST_F(Device, UIAtlasWithItsOwnTextureIsUsedAsIs) {
  ImGuiContext* ui = ImGui::CreateContext();
  ImGui::SetCurrentContext(ui);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(kW, kH);
  io.DeltaTime = 1.0f / 60.0f;
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  auto atlas = std::make_shared<Texture2D>(w, h);
  std::copy(pixels, pixels + static_cast<size_t>(w) * h * 4, atlas->rgba().begin());
  atlas->Apply();
  io.Fonts->SetTexID(ToImTextureID(atlas.get()));
  ImGui::NewFrame();
  ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(20, 10), IM_COL32(0, 255, 0, 255));
  ImGui::Render();
  render.SetUIDrawData(ui, ImGui::GetDrawData());
  ImGui::SetCurrentContext(nullptr);
  Texture2D shot = render.CaptureScreen();
  EXPECT_EQ(io.Fonts->TexID, ToImTextureID(atlas.get()));
  EXPECT_TRUE(Near(shot.GetPixel(5, kH - 3), Color::green()));
  render.SetUIDrawData(nullptr, nullptr);
  ImGui::DestroyContext(ui);
}

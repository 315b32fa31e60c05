#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/device.h"
#include "app/pictures.h"
#ifdef TORV_HAS_AR
#include "arplatform/ar_camera_background.h"
#endif
#include "engine/render/render_system.h"
#include "app/run_command.h"
#include "app/script_context.h"
#include "engine/render/camera.h"
#include "engine/render/image_io.h"

using namespace engine;

namespace {

// Mean brightness and the share of near-white pixels in a rectangle (top-left pixels).
struct Region {
  float mean = 0;
  float white = 0;
};
Region Measure(const Texture2D& image, int x0, int y0, int w, int h) {
  Region r;
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      Color c = image.GetPixel(x, image.height() - 1 - y);
      float l = (c.r + c.g + c.b) / 3.0f;
      r.mean += l;
      r.white += l > 0.85f ? 1.0f : 0.0f;
      ++n;
    }
  r.mean /= static_cast<float>(n);
  r.white /= static_cast<float>(n);
  return r;
}

}  // namespace

TEST(Pictures, TheSceneListShowsItsButtonsAndLabels) {
  auto app = torv::CreateDevice({.screenWidth = 540, .screenHeight = 960});
  app->Frame(1.0f / 60);
  std::string file = (std::filesystem::temp_directory_path() / "torv_scene_list_test.png").string();
  try {
    torv::SaveScreenshot(*app, file);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable OpenGL here: " << e.what();
  }
  Texture2D shot = *LoadImageFile(file);
  ASSERT_EQ(shot.width(), 540);
  ASSERT_EQ(shot.height(), 960);
  // Entry 2 spans y 192..288; below the last entry the gradient background shows.
  int count = app->sceneCountInBuildSettings();
  Region entry = Measure(shot, 20, 200, 500, 80);
  Region background = Measure(shot, 20, count * 96 + 10, 500, 40);
  EXPECT_GT(std::fabs(entry.mean - background.mean), 0.02f);
  EXPECT_GT(entry.white, 0.005f);        // the entry's label is drawn in white
  EXPECT_EQ(background.white, 0.0f);     // nothing white on the bare background
  Region version = Measure(shot, 10, 10, 260, 90);
  EXPECT_GT(version.white, 0.01f);       // the version label's three lines
  std::filesystem::remove(file);
}

TEST(Pictures, AnUnwritablePathIsAClearError) {
  auto app = torv::CreateDevice({.screenWidth = 64, .screenHeight = 64});
  app->Frame(1.0f / 60);
  try {
    torv::SaveScreenshot(*app, "/proc/torv/cannot/shot.png");
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("/proc/torv/cannot/shot.png"), std::string::npos) << e.what();
  }
}

#ifdef TORV_HAS_AR
// Every AR scene of the build list: after a visit, the scene list draws exactly as at start
// (no camera image, occlusion depth or lighting of the AR scene left behind).
TEST(Pictures, AVisitedARSceneLeavesNothingBehind) {
  auto app = torv::CreateDevice({.screenWidth = 270, .screenHeight = 480});
  auto& render = app->Service<RenderSystem>();
  try {
    torv::EnsureGraphics();
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable OpenGL here: " << e.what();
  }
  app->Frame(1.0f / 60);
  Texture2D atStart = render.CaptureScreen();
  for (const char* scene : {"Gameboard", "AnchorsWithoutPlanes", "HitTester"}) {
    SCOPED_TRACE(scene);
    app->LoadScene(scene);
    auto& background = app->Service<arplatform::ARCameraBackground>();
    int64_t before = background.imagesRendered();
    for (int i = 0; i < 20; ++i) {
      render.RequestPicture();
      app->Frame(1.0f / 60);
    }
    ASSERT_GT(background.imagesRendered(), before) << "the scene showed the camera image";
    app->LoadScene(0);
    for (int i = 0; i < 3; ++i) {
      render.RequestPicture();
      app->Frame(1.0f / 60);
    }
    int64_t afterReturn = background.imagesRendered();
    Texture2D back = render.CaptureScreen();
    ASSERT_EQ(back.width(), atStart.width());
    int differing = 0;
    for (int y = 0; y < back.height(); ++y)
      for (int x = 0; x < back.width(); ++x)
        if (!(back.GetPixel(x, y) == atStart.GetPixel(x, y))) ++differing;
    EXPECT_EQ(differing, 0) << "pixels of the scene list changed after the visit";
    EXPECT_EQ(background.imagesRendered(), afterReturn) << "the room is still drawn behind the scene list";
  }
}
#endif

#ifdef TORV_HAS_AR
namespace {

// A device in `scene` after `setup` (a script as in the tour), with the camera image drawn.
struct ScenePicture {
  std::unique_ptr<engine::Application> app = torv::CreateDevice({});
  RenderSystem& render = app->Service<RenderSystem>();
  bool graphics = true;

  ScenePicture(const char* scene, const std::string& setup) {
    try {
      torv::EnsureGraphics();
    } catch (const std::exception&) {
      graphics = false;
      return;
    }
    app->Frame(1.0f / 60);
    app->LoadScene(scene);
    app->Frame(1.0f / 60);
    Run(setup);
  }
  void Run(const std::string& script) {
    std::ostringstream out;
    torv::ScriptContext ctx(*app, 1.0f / 60, out);
    for (const auto& step : torv::ParseScript(script, "setup", torv::DefaultScriptCommands())) {
      ctx.currentStep(step.where);
      step.run(ctx);
    }
    ASSERT_EQ(ctx.failures(), 0) << out.str();
  }
  Texture2D Capture() {
    render.RequestPicture();
    app->Frame(1.0f / 60);
    return render.CaptureScreen();
  }
  // Where a world point shows on the screen (bottom-left origin, as the capture's rows).
  Vector3 ScreenOf(Vector3 world) const { return Camera::main(*app)->WorldToScreenPoint(world); }
};

float Luma(Color c) { return (c.r + c.g + c.b) / 3.0f; }

// Mean and standard deviation of luminance in a square of side 2r + 1 around (x, y).
struct Patch {
  float mean = 0, deviation = 0;
  Color colour = Color(0, 0, 0, 0);
};
Patch PatchAt(const Texture2D& image, int cx, int cy, int r) {
  Patch p;
  double sum = 0, sq = 0, cr = 0, cg = 0, cb = 0;
  int n = 0;
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x) {
      Color c = image.GetPixel(x, y);
      float l = Luma(c);
      sum += l;
      sq += l * l;
      cr += c.r;
      cg += c.g;
      cb += c.b;
      ++n;
    }
  p.mean = static_cast<float>(sum / n);
  p.deviation = static_cast<float>(std::sqrt(std::max(0.0, sq / n - (sum / n) * (sum / n))));
  p.colour = Color(static_cast<float>(cr / n), static_cast<float>(cg / n), static_cast<float>(cb / n));
  return p;
}

const char* const kGameboardSetup =
    "camera pose 0 1.4 -2.6 0 60\n"
    "frames 2\n"
    "tap \"StartAR\"\n"
    "camera move 0 1.4 -1.0 0 60 over 2\n"
    "wait 0.5\n"
    "tap \"Place\"\n"
    "wait 0.5\n"
    "tap \"Done\"\n"
    "expect active \"Actor\"\n";

}  // namespace

// Seen at a shallow angle, the board on the floor is drawn as one region of its own colour: the
// invisible room mesh under it (at the same height) shows through nowhere.
TEST(Pictures, TheBoardIsUnbrokenAtAShallowAngle) {
  ScenePicture p("Gameboard", kGameboardSetup);
  if (!p.graphics) GTEST_SKIP() << "no usable OpenGL here";
  p.Run("camera pose 0 0.55 -1.6 0 12\nwait 0.3\n");
  GameObject* actor = p.app->Find("Actor");
  ASSERT_NE(actor, nullptr);
  actor->SetActive(false);  // only the board in the band
  Texture2D shot = p.Capture();
  // The board's colour is a green tint over the floor; count, along each row of a central band,
  // the pixels that are not green between the first and last green row.
  auto green = [&](int x, int y) {
    Color c = shot.GetPixel(x, y);
    return c.g > c.r + 0.04f && c.g > c.b + 0.04f;
  };
  // Rows from the bottom: the buttons cover the lowest 420.
  int first = -1, last = -1;
  for (int y = 420; y < shot.height(); ++y) {
    int n = 0;
    for (int x = 340; x < 740; x += 4) n += green(x, y) ? 1 : 0;
    if (n > 90) {
      if (first < 0) first = y;
      last = y;
    }
  }
  ASSERT_GE(first, 0) << "the board shows";
  ASSERT_GT(last - first, 100) << "the board covers a good part of the picture";
  int holes = 0, total = 0;
  for (int y = first; y <= last; ++y)
    for (int x = 340; x < 740; x += 4) {
      ++total;
      holes += green(x, y) ? 0 : 1;
    }
  EXPECT_LT(static_cast<float>(holes) / static_cast<float>(total), 0.02f)
      << holes << " of " << total << " pixels of the board show the floor through it (rows " << first << " to "
      << last << ")";
}

// The floor looks like wood (its pixels vary like a texture) and not like the table top.
TEST(Pictures, TheFloorIsTexturedAndTellsFromTheTable) {
  ScenePicture p("AnchorsWithoutPlanes", "camera pose 0 1.5 -2.6 0 20\nwait 0.5\n");
  if (!p.graphics) GTEST_SKIP() << "no usable OpenGL here";
  Texture2D shot = p.Capture();
  Vector3 floor = p.ScreenOf({0.0f, 0.0f, -1.3f});
  Vector3 table = p.ScreenOf({0.0f, 0.72f, 0.7f});
  Patch f = PatchAt(shot, static_cast<int>(floor.x), static_cast<int>(floor.y), 40);
  Patch t = PatchAt(shot, static_cast<int>(table.x), static_cast<int>(table.y), 12);
  EXPECT_GT(f.deviation, 0.03f) << "the floor's pixels vary like wood grain and planks";
  float difference = std::fabs(f.colour.r - t.colour.r) + std::fabs(f.colour.g - t.colour.g) +
                     std::fabs(f.colour.b - t.colour.b);
  EXPECT_GT(difference, 0.15f) << "floor and table top differ";
}

// A cube placed on the floor darkens the floor beside it; the floor farther away is unchanged.
TEST(Pictures, AnObjectOnTheFloorHasAContactShadow) {
  ScenePicture p("HitTester",
                 "camera pose 0 1.4 -2 0 55\nwait 1.5\ntap 540 1100\nwait 0.3\nexpect active \"PlacedCube\"\n");
  if (!p.graphics) GTEST_SKIP() << "no usable OpenGL here";
  GameObject* cube = p.app->Find("PlacedCube");
  ASSERT_NE(cube, nullptr);
  Vector3 base = cube->transform().position();
  Texture2D with = p.Capture();
  cube->SetActive(false);
  Texture2D without = p.Capture();
  Vector3 beside = p.ScreenOf(base + Vector3(0.065f, 0, 0));
  Vector3 away = p.ScreenOf(base + Vector3(0.45f, 0, 0));
  Patch nearWith = PatchAt(with, static_cast<int>(beside.x), static_cast<int>(beside.y), 4);
  Patch nearWithout = PatchAt(without, static_cast<int>(beside.x), static_cast<int>(beside.y), 4);
  Patch farWith = PatchAt(with, static_cast<int>(away.x), static_cast<int>(away.y), 4);
  Patch farWithout = PatchAt(without, static_cast<int>(away.x), static_cast<int>(away.y), 4);
  EXPECT_LT(nearWith.mean, nearWithout.mean * 0.88f) << "the floor beside the cube is in its shadow";
  EXPECT_NEAR(farWith.mean, farWithout.mean, 0.02f) << "the floor away from it is not";
}
#endif

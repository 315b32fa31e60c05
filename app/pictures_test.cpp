#include <gtest/gtest.h>

#include <filesystem>

#include "app/device.h"
#include "app/pictures.h"
#ifdef TORV_HAS_AR
#include "arplatform/ar_camera_background.h"
#endif
#include "engine/render/render_system.h"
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

#include <gtest/gtest.h>

#include <filesystem>

#include "app/device.h"
#include "app/pictures.h"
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

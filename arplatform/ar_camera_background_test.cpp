/*
 * Checks, on the default simulated world, which texture level a picture scale selects and what the
 * halved copies contain.
 */
#include "arplatform/ar_camera_background.h"

#include <gtest/gtest.h>

#include <cmath>

#include "arplatform/sim/world.h"

namespace arplatform {
namespace {

TEST(ARCameraBackground, PicturesDrawnSmallReadHalvedTexturesWithoutMipmapFiltering) {
  // 0.75 lies on a limit and still reads the full size; 0.4 and 0.3 fall on either side of 0.375.
  for (auto [scale, level] : {std::pair{1.0f, 0}, {0.75f, 0}, {0.5f, 1}, {0.4f, 1}, {0.3f, 2}, {0.05f, 2}})
    EXPECT_EQ(ARCameraBackground::TextureLevel(scale), level) << scale;

  const auto items = ARCameraBackground::BuildDrawItems(*sim::World::Default());
  const auto halved = ARCameraBackground::WithoutMipmaps(items, 1);
  ASSERT_EQ(halved.size(), items.size());
  int checked = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const engine::TexturePtr& source = items[i].material->mainTexture;
    const engine::TexturePtr& copy = halved[i].material->mainTexture;
    if (!source || source->filterMode != engine::FilterMode::Mipmapped) {
      EXPECT_EQ(copy, source) << "only mipmapped textures are replaced";
      continue;
    }
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->filterMode, engine::FilterMode::Bilinear);
    EXPECT_EQ(copy->width(), source->width() / 2);
    EXPECT_EQ(copy->height(), source->height() / 2);
    // A texel is the mean of the four it stands for.
    float mean = 0;
    // Texel (3, 2) of the copy covers source texels 6 to 7 across and 4 to 5 down, twice its own
    // coordinates. The tolerance is one step of an 8-bit channel, for rounding.
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) mean += source->GetPixel(6 + dx, 4 + dy).g / 4;
    EXPECT_NEAR(copy->GetPixel(3, 2).g, mean, 1.0f / 255);
    // Items sharing a texture share its copy.
    for (size_t j = 0; j < i; ++j) {
      if (items[j].material->mainTexture == source) {
        EXPECT_EQ(halved[j].material->mainTexture, copy);
      }
    }
    ++checked;
  }
  // Without this, a world with no mipmapped textures would pass with nothing compared.
  EXPECT_GT(checked, 3);
}

}  // namespace
}  // namespace arplatform

/*
 * Runs a simulated AR device for a few frames and checks what the semantic classes report about
 * known points of its room. In the processor tests a frameUpdated subscription feeds each frame to
 * ProcessFrame, and a world point is projected to the screen to find the pixel to query. The
 * manager test leaves that wiring to the component and counts its events instead.
 */
#include "arplatform/semantic_buffer_processor.h"

#include <gtest/gtest.h>

#include "arplatform/ar_semantic_segmentation_manager.h"
#include "arplatform/ar_test_support.h"
#include "arplatform/semantic_channels.h"

namespace arplatform {
namespace {

using engine::Vector2;
using engine::Vector3;
using test::ARDevice;
using Names = std::vector<std::string>;

TEST(SemanticBufferProcessor, NamesAtAPixelAreTheLabelsOfTheObjectSeenThere) {
  struct Case {
    Vector3 camera;
    Vector3 point;  // looked at
    Names expected;
  };
  // The names are compared in order, so the floor's must stand in channel order: "ground" (0)
  // before "artificial_ground" (2).
  const Case cases[] = {
      {{0.0f, 1.4f, -2.2f}, {0.0f, 0.72f, 0.8f}, {"furniture"}},                    // table top
      {{0.0f, 1.4f, -2.2f}, {0.3f, 0.0f, -0.6f}, {"ground", "artificial_ground"}},  // floor
      {{0.0f, 1.5f, 0.0f}, {2.5f, 1.9f, 0.1f}, {"sky"}},                            // through the window
      {{0.5f, 1.3f, 1.0f}, {2.1f, 0.8f, 2.6f}, {"foliage"}},                        // a plant
      {{0.0f, 1.4f, -1.0f}, {0.3f, 1.2f, -3.0f}, {"wall"}},                         // south wall
      {{0.0f, 1.4f, -1.0f}, {-1.0f, 1.5f, -2.995f}, {}},                            // the poster: no label
  };
  for (const Case& c : cases) {
    ARDevice d;
    d.Pose(c.camera, 0.0f, 0.0f);
    d.device().cameraRig().LookAt(c.point);
    auto session = d.factory().Create();
    SemanticBufferProcessor processor;
    EXPECT_EQ(processor.channels(), nullptr) << "no channel list before the first buffer";
    // Subscribed before Run so that the first frame is heard too. `sub` must stay in scope while
    // frames run, and it is declared after `processor`, so it is destroyed before the object its
    // callback refers to.
    auto sub = session->frameUpdated().Subscribe([&](const ARFrame& f) { processor.ProcessFrame(f); });
    session->Run({.isSemanticSegmentationEnabled = true});
    d.Frames(2);
    ASSERT_NE(processor.channels(), nullptr);
    Vector2 pixel;
    // The projection must succeed before the query, since `pixel` is meaningless otherwise; its
    // fractions are then cut off to name a whole pixel.
    ASSERT_TRUE(test::ScreenPointOf(*session, c.point, pixel));
    EXPECT_EQ(processor.GetChannelNamesAt(static_cast<int>(pixel.x), static_cast<int>(pixel.y)), c.expected)
        << c.point.x << ", " << c.point.y << ", " << c.point.z;
  }
}

TEST(SemanticBufferProcessor, ChannelMaskCopiesIntoAScreenAlignedTexture) {
  ARDevice d;
  d.Pose({0.0f, 1.4f, -2.2f}, 0.0f, 15.0f);
  auto session = d.factory().Create();
  SemanticBufferProcessor processor;
  auto sub = session->frameUpdated().Subscribe([&](const ARFrame& f) { processor.ProcessFrame(f); });
  session->Run({.isSemanticSegmentationEnabled = true});
  d.Frames(2);
  const int furniture = SemanticChannelIndex("furniture");
  engine::TexturePtr mask;
  // Starts from a null texture, so this call has to create it. Portrait turns the 256 × 144
  // landscape buffer into 144 wide by 256 high.
  processor.CopyToAlignedTextureARGB32(furniture, mask, engine::ScreenOrientation::Portrait);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->width(), 144);
  EXPECT_EQ(mask->height(), 256);
  Vector2 table, floor;
  ASSERT_TRUE(test::ScreenPointOf(*session, {0.0f, 0.72f, 0.8f}, table));
  ASSERT_TRUE(test::ScreenPointOf(*session, {0.3f, 0.0f, -0.6f}, floor));
  auto alpha = [&](Vector2 p) {
    // Scales a 1080 × 1920 screen point to the mask by 7.5 on both axes: x = 540 reads column 72.
    return mask->GetPixel(static_cast<int>(p.x / 1080.0f * 144), static_cast<int>(p.y / 1920.0f * 256)).a;
  };
  // The default mode, None, reads a single buffer pixel, so alpha is exactly 0 or 1 with no soft
  // edge.
  EXPECT_FLOAT_EQ(alpha(table), 1.0f);
  EXPECT_FLOAT_EQ(alpha(floor), 0.0f);
  engine::Texture2D* first = mask.get();
  // A second copy of the same size must write into the same texture object, not replace it.
  processor.CopyToAlignedTextureARGB32(furniture, mask, engine::ScreenOrientation::Portrait);
  EXPECT_EQ(mask.get(), first);
  // 99 is past the end of the name list, so the call returns before touching the texture.
  processor.CopyToAlignedTextureARGB32(99, mask, engine::ScreenOrientation::Portrait);  // no such channel
  EXPECT_EQ(mask.get(), first);
}

TEST(ARSemanticSegmentationManager, TellsOfTheFirstBufferOnceAndReleasesTheFeatureWhenDisabled) {
  ARDevice d;
  d.Pose({0.0f, 1.4f, -2.2f}, 0.0f, 15.0f);
  auto* manager = d.app->CreateObject("Semantics")->AddComponent<ARSemanticSegmentationManager>();
  int first = 0, updated = 0;
  auto f = manager->semanticBufferInitialized().Subscribe([&](const SemanticBuffer&) { ++first; });
  auto u = manager->semanticBufferUpdated().Subscribe([&](const SemanticBuffer&) { ++updated; });
  // The manager already exists here, so the buffers counted below come from its own request for
  // the feature, not from the session's configuration.
  auto session = d.RunSession();  // runs without semantics in its configuration
  d.Frames(30);
  EXPECT_EQ(first, 1);
  // Only a lower bound, so the test does not depend on the exact frame at which the first buffer
  // arrives.
  EXPECT_GE(updated, 4);  // 10 buffers a second
  EXPECT_NE(session->currentFrame()->semantics(), nullptr);
  manager->DisableFeatures();
  // Frames must run after the change, because currentFrame() is checked for a frame without
  // semantics.
  d.Frames(2);
  EXPECT_EQ(session->currentFrame()->semantics(), nullptr);
  EXPECT_FALSE(session->IsFeatureActive(ARFeature::SemanticSegmentation));
}

}  // namespace
}  // namespace arplatform

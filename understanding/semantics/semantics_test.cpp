/*
 * Runs the built scene through frames, button handlers and queued touches, then checks the label,
 * the overlay's visibility, the captions, the texture's lifetime and captured pixels. All tests
 * but the name-formatting one create their own SemanticsSample, so no selection or mode carries
 * over between them. Tests that step through channels run frames first, because the channel cannot
 * change until a semantic buffer has arrived.
 */
#include <gtest/gtest.h>

#include "arplatform/semantic_channels.h"
#include "shell/scene_guidance.h"
#include "understanding/common/scene_fixture.h"
#include "understanding/semantics/semantic_segmentation_example_manager.h"
#include "understanding/semantics/semantics_scenes.h"

using namespace engine;
using namespace Korvel::TORVExamples;
using arplatform::InterpolationMode;

namespace {

// The semantic segmentation sample, the camera level at the room's south end: the floor fills
// the bottom of the screen, the ceiling its top.
struct SemanticsSample : test::SceneFixture {
  SemanticSegmentationExampleManager* manager;
  arplatform::ARSemanticSegmentationManager* semantics;
  explicit SemanticsSample(float loadSeconds = 0.0f)
      : SceneFixture(BuildSemanticSegmentationScene, {0, 1.4f, -2.2f}, 0, 0, loadSeconds) {
    manager = Find<SemanticSegmentationExampleManager>();
    semantics = Find<arplatform::ARSemanticSegmentationManager>();
  }
  std::string Name() { return manager->_channelNameText->text; }
  bool OverlayShown() { return manager->_segmentationOverlayImage->gameObject().activeSelf(); }
  // Presses the channel button until the wanted index comes up; the cycle wraps through none, so
  // channels before the current one are reached too. Call it only after the first buffer: before
  // that the index stays at -1 and the loop would not end.
  void SelectChannel(const std::string& name) {
    while (manager->featureChannel() != arplatform::SemanticChannelIndex(name)) manager->ChangeFeatureChannel();
  }
};

TEST(SemanticSegmentationExample, FormatChannelNameCapitalisesEachPiece) {
  // Empty pieces survive the split: "a__b" gives "a", "" and "b", hence two spaces, and a leading
  // or trailing underscore becomes a space at that end.
  struct Case {
    const char* raw;
    const char* shown;
  } cases[] = {{"artificial_ground", "Artificial Ground"}, {"wall", "Wall"}, {"", ""},
               {"a__b", "A  B"}, {"_sky", " Sky"}, {"natural_ground_", "Natural Ground "}};
  for (const Case& c : cases) EXPECT_EQ(SemanticSegmentationExampleManager::FormatChannelName(c.raw), c.shown);
}

TEST(SemanticSegmentationExample, TheButtonsAppearWithTheFirstBufferAndTheChannelButtonWaitsForIt) {
  // With 0.3 passed as the load time, the buffer is still absent after 5 frames and present after
  // 45, so both states can be seen in one run.
  SemanticsSample f(0.3f);
  f.Frames(5);
  EXPECT_FALSE(f.manager->_togglesParent->activeSelf());
  f.manager->ChangeFeatureChannel();
  EXPECT_EQ(f.manager->featureChannel(), -1) << "no buffer, no channel list";
  // Must stop the test here, since back() on an empty list is undefined.
  ASSERT_FALSE(f.problems.empty());
  EXPECT_EQ(f.problems.back(), "No semantic buffer yet: the channel cannot change");
  f.Frames(40);
  EXPECT_TRUE(f.manager->_togglesParent->activeSelf());
}

TEST(SemanticSegmentationExample, TheNextStepWaitsForTheBufferThenLeadsToAChannel) {
  SemanticsSample f(0.3f);
  auto step = [&] { return f.app.Service<shell::SceneGuidance>().Read(); };
  f.Frames(5);
  EXPECT_EQ(step().tone, shell::StepTone::Wait);
  f.Frames(40);
  EXPECT_EQ(step().tone, shell::StepTone::Act);
  EXPECT_NE(step().text.find("Next Channel"), std::string::npos) << step().text;
  f.SelectChannel("sky");
  EXPECT_EQ(step().tone, shell::StepTone::Done);
  EXPECT_NE(step().text.find("sees Sky;"), std::string::npos) << step().text;
  // Sky is still selected here, yet the features-off step shows, because that condition is tested
  // before the channel.
  f.manager->ToggleSessionSemanticFeatures();
  EXPECT_NE(step().text.find("Enable Features"), std::string::npos) << step().text;
}

TEST(SemanticSegmentationExample, TheChannelButtonCyclesEveryChannelThenNone) {
  SemanticsSample f;
  f.Frames(20);
  const auto& names = arplatform::SemanticChannelNames();
  ASSERT_GE(names.size(), 3u);
  // From -1, press i + 1 selects index i. One press past the last name returns to -1, and the next
  // starts again at 0.
  for (size_t i = 0; i < names.size(); ++i) {
    f.manager->ChangeFeatureChannel();
    EXPECT_EQ(f.manager->featureChannel(), static_cast<int>(i));
    EXPECT_EQ(f.Name(), SemanticSegmentationExampleManager::FormatChannelName(names[i]));
    EXPECT_TRUE(f.OverlayShown());
  }
  f.manager->ChangeFeatureChannel();
  EXPECT_EQ(f.manager->featureChannel(), -1);
  EXPECT_EQ(f.Name(), "None");
  EXPECT_FALSE(f.OverlayShown());
  f.manager->ChangeFeatureChannel();
  EXPECT_EQ(f.manager->featureChannel(), 0);
  EXPECT_EQ(f.Name(), "Ground");
}

TEST(SemanticSegmentationExample, ATouchNamesTheChannelsThereUnlessAChannelIsSelected) {
  SemanticsSample f;
  f.Frames(20);
  EXPECT_EQ(f.Name(), "None") << "no touch";
  f.app.input().QueueTouchDown(0, {540, 1800});  // the floor
  f.Frames(2);
  // One pixel can carry several channels. A touch lists their raw names joined by commas, unlike
  // the formatted name of a selected channel.
  EXPECT_EQ(f.Name(), "ground, artificial_ground");
  f.app.input().QueueTouchMove(0, {540, 40});  // the ceiling
  f.Frames(2);
  EXPECT_EQ(f.Name(), "ceiling");
  f.manager->ChangeFeatureChannel();
  // The finger is still down and now over the floor again, so only the selection keeps the label
  // from turning into the touched names.
  f.app.input().QueueTouchMove(0, {540, 1800});
  f.Frames(2);
  EXPECT_EQ(f.Name(), "Ground") << "a selected channel keeps its name";
}

TEST(SemanticSegmentationExample, FeaturesOffKeepTheOverlayHiddenAndOnAgainMakeANewTexture) {
  SemanticsSample f;
  f.Frames(20);
  f.manager->ChangeFeatureChannel();
  f.Frames(10);
  ASSERT_NE(f.manager->semanticTexture(), nullptr);
  // A weak pointer, because a shared one would itself keep the texture alive and expired() could
  // not become true.
  std::weak_ptr<Texture2D> first = f.manager->semanticTexture();

  f.manager->ToggleSessionSemanticFeatures();
  EXPECT_EQ(f.manager->_toggleFeaturesButtonText->text, "Enable Features");
  EXPECT_FALSE(f.semantics->featuresEnabled());
  EXPECT_FALSE(f.OverlayShown());
  EXPECT_EQ(f.manager->semanticTexture(), nullptr);
  EXPECT_TRUE(first.expired()) << "the old texture is released";
  // The second press moves from index 0 to 1, showing that selection works independently of the
  // features, while the overlay stays hidden.
  f.manager->ChangeFeatureChannel();
  EXPECT_EQ(f.Name(), "Natural Ground") << "the name follows even with the features off";
  EXPECT_FALSE(f.OverlayShown());

  f.manager->ToggleSessionSemanticFeatures();
  EXPECT_EQ(f.manager->_toggleFeaturesButtonText->text, "Disable Features");
  // The overlay returns at once with the toggle, but the texture is only checked after more frames
  // have brought a new copy.
  EXPECT_TRUE(f.OverlayShown());
  f.Frames(20);
  EXPECT_NE(f.manager->semanticTexture(), nullptr) << "the next copy makes a new texture";
}

TEST(SemanticSegmentationExample, InterpolationTogglesBetweenNoneAndSmoothOnly) {
  SemanticsSample f;
  auto& processor = f.semantics->semanticBufferProcessor();
  // Set explicitly so the test does not depend on the processor's default mode.
  processor.interpolationMode(InterpolationMode::None);
  f.manager->ToggleInterpolation();
  EXPECT_EQ(processor.interpolationMode(), InterpolationMode::Smooth);
  EXPECT_EQ(f.manager->_toggleInterpolationText->text, "Disable Interpolation");
  f.manager->ToggleInterpolation();
  EXPECT_EQ(processor.interpolationMode(), InterpolationMode::None);
  EXPECT_EQ(f.manager->_toggleInterpolationText->text, "Enable Interpolation");
  // Balanced is a mode the button does not set itself; it counts as on, so a press goes to None
  // rather than Smooth.
  processor.interpolationMode(InterpolationMode::Balanced);
  f.manager->ToggleInterpolation();
  EXPECT_EQ(processor.interpolationMode(), InterpolationMode::None);
}

TEST(SemanticSegmentationExample, TheGroundMaskTintsTheFloorAndNotTheCeiling) {
  SemanticsSample f;
  f.EnablePictures();
  f.Frames(20);
  // Taken with no channel selected, so the overlay is hidden and this picture is the untinted
  // baseline.
  Texture2D before = f.Capture();
  f.SelectChannel("ground");
  f.Frames(10);
  Texture2D after = f.Capture();
  // Mean change over a 16 × 16 patch: the camera image's grain differs from frame to frame.
  auto change = [&](int x0, int y0) {
    Color sum(0, 0, 0, 0);
    for (int y = y0 - 8; y < y0 + 8; ++y)
      for (int x = x0 - 8; x < x0 + 8; ++x) {
        Color a = test::SceneFixture::PixelAt(before, x, y), b = test::SceneFixture::PixelAt(after, x, y);
        // Differences are summed with their sign, so grain of +0.05 in one pixel and -0.05 in
        // another cancels out, while a tint shifts all pixels the same way and adds up.
        sum = Color(sum.r + a.r - b.r, sum.g + a.g - b.g, sum.b + a.b - b.b, 0);
      }
    // 256 is the 16 × 16 pixel count. The three colour means are added, so a shift of 0.1 in red
    // and 0.1 in green gives 0.2.
    return (std::fabs(sum.r) + std::fabs(sum.g) + std::fabs(sum.b)) / 256.0f;
  };
  // Both patches avoid the interface: this one covers x 12 to 27, left of the buttons that start
  // at 40, and the ceiling one covers y 22 to 37, above the title that also starts at 40.
  EXPECT_GT(change(20, 1880), 0.2f) << "the floor is tinted";
  EXPECT_LT(change(300, 30), 0.02f) << "the ceiling is not";
}

}  // namespace

/*
 * Checks which environments get a frame renderer, how feature events become material keywords, and
 * how enabling and disposing a renderer hands the camera background over and back. The provider
 * used here has its change event fired by hand, and its update count is read back from the
 * material.
 */
#include "arplatform/framerenderer/ar_frame_renderer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "arplatform/ar_camera_background.h"
#include "arplatform/ar_test_support.h"
#include "arplatform/framerenderer/frame_renderer_service.h"

namespace arplatform {
namespace {

// A provider that switches one feature and sets one number.
class CountingProvider final : public IRenderFeatureProvider {
 public:
  ARRenderTarget Target() const override { return {}; }
  const std::set<std::string>& Features() const override { return features; }
  engine::Event<const RenderFeatureChange&>& ActiveFeaturesChanged() override { return changed; }
  void UpdateRenderState(FrameRendererMaterial& material) override {
    // The increment comes first, so the material holds the number of calls so far: 2.0 after two
    // updates.
    material.SetFloat("_Updates", static_cast<float>(++updates));
  }
  std::set<std::string> features{"DEPTH_DEBUG", "DEPTH_ZWRITE"};
  engine::Event<const RenderFeatureChange&> changed;
  int updates = 0;
};

TEST(ARFrameRendererFactory, MakesRenderersForTheSimulationOnlyAndRefusesBadDistances) {
  test::ARDevice d;
  EXPECT_NE(ARFrameRendererFactory::Create(*d.app, RuntimeEnvironment::Simulation, {}, 0.1f, 100.0f), nullptr);
  EXPECT_NE(ARFrameRendererFactory::Create(*d.app, RuntimeEnvironment::Default, {}, 0.1f, 100.0f), nullptr);
  for (RuntimeEnvironment other : {RuntimeEnvironment::LiveDevice, RuntimeEnvironment::Remote, RuntimeEnvironment::Playback})
    EXPECT_EQ(ARFrameRendererFactory::Create(*d.app, other, {}, 0.1f, 100.0f), nullptr) << ToString(other);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The pairs cover a near distance of zero or below, a far distance that is not strictly greater
  // than the near one, and values that are not finite.
  for (auto [nearD, farD] : {std::pair{0.0f, 100.0f}, {-1.0f, 10.0f}, {1.0f, 1.0f}, {nan, 10.0f}, {0.1f, INFINITY}})
    EXPECT_THROW(ARFrameRendererFactory::Create(*d.app, RuntimeEnvironment::Simulation, {}, nearD, farD),
                 std::invalid_argument)
        << nearD << " " << farD;
}

TEST(ARFrameRenderer, ProvidersSwitchKeywordsAndUpdateTheMaterialEachFrame) {
  test::ARDevice d;
  auto session = d.RunSession();
  // Declared before the renderer, so it is destroyed after it and the pointer given to
  // AddFeatureProvider stays valid for the renderer's whole life.
  CountingProvider provider;
  auto renderer = ARFrameRendererFactory::Create(*d.app, RuntimeEnvironment::Simulation, {}, 0.1f, 100.0f);
  provider.changed.Invoke({{"DEPTH_DEBUG"}, {}});
  EXPECT_FALSE(renderer->material().IsKeywordEnabled("DEPTH_DEBUG")) << "not listening before it is added";
  renderer->Initialize();
  renderer->AddFeatureProvider(&provider);
  renderer->AddFeatureProvider(&provider);
  EXPECT_EQ(provider.changed.SubscriberCount(), 1u) << "a repeat is ignored";
  // Comparing the whole keyword set also shows that nothing else was switched on.
  provider.changed.Invoke({provider.features, {}});
  EXPECT_EQ(renderer->material().enabledKeywords(), provider.features);
  // A change is a difference, not a full state: DEPTH_DEBUG is in neither set here and must stay
  // on.
  provider.changed.Invoke({{}, {"DEPTH_ZWRITE"}});
  EXPECT_TRUE(renderer->material().IsKeywordEnabled("DEPTH_DEBUG"));
  EXPECT_FALSE(renderer->material().IsKeywordEnabled("DEPTH_ZWRITE"));

  renderer->UpdateState(*session->currentFrame());
  renderer->UpdateState(*session->currentFrame());
  EXPECT_EQ(renderer->material().GetFloat("_Updates"), 2.0f);

  auto& background = d.app->Service<ARCameraBackground>();
  renderer->Enable();
  EXPECT_FALSE(background.enabled) << "the renderer draws the camera image itself";
  EXPECT_EQ(d.app->Service<FrameRendererService>().active(), renderer.get());
  // Disposed while still enabled, so this one call must leave the service, restore the background
  // and drop the provider's subscription.
  renderer->Dispose();
  EXPECT_EQ(d.app->Service<FrameRendererService>().active(), nullptr);
  EXPECT_TRUE(background.enabled) << "the platform's camera background is back";
  EXPECT_EQ(provider.changed.SubscriberCount(), 0u);
  // The count must stay at the 2 reached before Dispose.
  renderer->UpdateState(*session->currentFrame());
  EXPECT_EQ(provider.updates, 2) << "a disposed renderer does nothing";
}

}  // namespace
}  // namespace arplatform

// The preloading sample: two buttons put the context-awareness and DBoW features on the
// feature-preload component's download list (each once), the features' states are shown every
// frame, and the download's progress as a number and a slider, with the result once it ends.
#pragma once

#include <string>

#include "arplatform/preload/feature_preload_manager.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::Preloading {

class PreloaderTestManager : public engine::Behaviour<PreloaderTestManager> {
 public:
  engine::Ref<arplatform::FeaturePreloadManager> _preloadManager;
  engine::Ref<engine::Button> _dbowButton;
  engine::Ref<engine::Button> _contextAwarenessButton;
  // Status UI
  engine::Ref<engine::Text> _dbowStatusText;
  engine::Ref<engine::Text> _contextAwarenessStatusText;
  engine::Ref<engine::Text> _preloadStatusText;
  engine::Ref<engine::Slider> _percentageSlider;
  engine::Ref<engine::Text> _percentageText;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // "In cache", or the platform's name of the feature's preload state.
  std::string GetFeatureStatus(arplatform::Feature feature);
  void OnProgressUpdated(const arplatform::PreloadProgressUpdatedArgs& args);

 private:
  engine::SubscriptionSet _subs;
};

}  // namespace Korvel::TORVExamples::Preloading

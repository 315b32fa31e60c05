// FeaturePreloadManager: the scene component that downloads platform features ahead of use, on
// the device's FeaturePreloader. Features in `featuresToPreload` are downloaded when it starts;
// more join the download list through AddFeatureToDownloadList, which starts them at once.
//
//   auto* preload = scene.CreateObject("FeaturePreloadManager")->AddComponent<FeaturePreloadManager>();
//   preload->featuresToPreload = {Feature::ContextAwareness, Feature::Dbow};
//   auto sub = preload->ProgressUpdated().Subscribe([](const PreloadProgressUpdatedArgs& a) { ... });
//
// ProgressUpdated carries the preloader's reports while this component is initialized (Awake, or
// Initialize called earlier); it stops with the component.
#pragma once

#include <vector>

#include "arplatform/preload/feature_preloader.h"
#include "engine/scene/component.h"

namespace arplatform {

class FeaturePreloadManager : public engine::Behaviour<FeaturePreloadManager> {
 public:
  std::vector<Feature> featuresToPreload;  // setting: downloaded from Start

  // Subscribes to the preloader's reports; idempotent (Awake calls it).
  void Initialize();
  bool IsInitialized() const { return _subscription.Active(); }
  // Adds a feature to the download list and downloads it; a listed feature has no effect.
  void AddFeatureToDownloadList(Feature feature);
  const std::vector<Feature>& downloadList() const { return _downloadList; }
  // Whether every feature of `featuresToPreload` and the download list is in the cache.
  bool AreAllFeaturesDownloaded();
  FeaturePreloader& preloader();

  engine::Event<const PreloadProgressUpdatedArgs&>& ProgressUpdated() { return _progressUpdated; }

  void Awake() override { Initialize(); }
  void Start() override;
  void OnDestroy() override { _subscription.Reset(); }

 private:
  engine::Transient<engine::Subscription> _subscription;
  engine::Transient<std::vector<Feature>> _downloadList;
  engine::Event<const PreloadProgressUpdatedArgs&> _progressUpdated;
};

}  // namespace arplatform

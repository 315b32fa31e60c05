/*
 * Keeps a list of wanted features without repeats, hands each new one to the device's preloader
 * and passes that preloader's progress reports on to this component's own subscribers.
 */
#include "arplatform/preload/feature_preload_manager.h"

#include <algorithm>

#include "engine/scene/application.h"

namespace arplatform {

FeaturePreloader& FeaturePreloadManager::preloader() { return app().Service<FeaturePreloader>(); }

void FeaturePreloadManager::Initialize() {
  if (_subscription.Active()) return;
  _subscription = preloader().progressUpdated().Subscribe(
      [this](const PreloadProgressUpdatedArgs& args) { _progressUpdated.Invoke(args); });
}

void FeaturePreloadManager::Start() {
  for (Feature f : featuresToPreload) AddFeatureToDownloadList(f);
}

void FeaturePreloadManager::AddFeatureToDownloadList(Feature feature) {
  // A repeat returns before Download, so adding a feature again after it failed does not retry it.
  if (std::find(_downloadList.begin(), _downloadList.end(), feature) != _downloadList.end()) return;
  _downloadList.push_back(feature);
  const Feature one[] = {feature};
  preloader().Download(one);
}

bool FeaturePreloadManager::AreAllFeaturesDownloaded() {
  auto inCache = [this](Feature f) { return preloader().ExistsInCache(f); };
  // all_of is true for an empty range, so with nothing listed the answer is yes.
  return std::all_of(featuresToPreload.begin(), featuresToPreload.end(), inCache) &&
         std::all_of(_downloadList.begin(), _downloadList.end(), inCache);
}

}  // namespace arplatform

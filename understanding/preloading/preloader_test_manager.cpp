/*
 * Connects the download buttons and status widgets to the feature preloader. Awake subscribes to
 * progress and clicks; after that, feature states are polled in Update while progress and the
 * final result arrive through the event. Every widget is optional and skipped when its reference
 * is empty.
 */
#include "understanding/preloading/preloader_test_manager.h"

#include "arplatform/ar_log.h"
#include "engine/core/format.h"
#include "engine/scene/application.h"

namespace Korvel::TORVExamples::Preloading {

using arplatform::Feature;

void PreloaderTestManager::Awake() {
  app().Service<arplatform::ARLog>().EnableAllLogFeatures();
  auto* preload = _preloadManager.get();
  if (preload == nullptr) return;
  preload->Initialize();
  _subs.Add(preload->ProgressUpdated().Subscribe([this](const auto& a) { OnProgressUpdated(a); }));
  // The closure outlives Awake, so it copies the button and feature, and it looks up the preload
  // manager again at each click.
  auto bind = [this](engine::Button* button, Feature feature) {
    if (button == nullptr) return;
    _subs.Add(button->onClick.Subscribe([this, button, feature] {
      if (auto* p = _preloadManager.get()) p->AddFeatureToDownloadList(feature);
      button->interactable = false;
    }));
  };
  bind(_dbowButton.get(), Feature::Dbow);
  bind(_contextAwarenessButton.get(), Feature::ContextAwareness);
}

// The cache is asked first, so a feature kept from an earlier run reads "In cache" although its
// status is still NotStarted.
std::string PreloaderTestManager::GetFeatureStatus(Feature feature) {
  auto* preload = _preloadManager.get();
  if (preload == nullptr) return arplatform::ToString(arplatform::PreloadState::Invalid);
  auto& preloader = preload->preloader();
  return preloader.ExistsInCache(feature) ? "In cache" : arplatform::ToString(preloader.GetStatus(feature));
}

void PreloaderTestManager::Update() {
  if (auto* t = _dbowStatusText.get()) t->text = GetFeatureStatus(Feature::Dbow);
  if (auto* t = _contextAwarenessStatusText.get()) t->text = GetFeatureStatus(Feature::ContextAwareness);
}

void PreloaderTestManager::OnProgressUpdated(const arplatform::PreloadProgressUpdatedArgs& args) {
  if (auto* t = _percentageText.get()) t->text = engine::fmtx::General(args.Progress);
  if (auto* s = _percentageSlider.get()) s->value(args.Progress);
  // The result text waits for the end of the attempt; a single failed feature makes it "failed".
  if (!args.PreloadAttemptFinished) return;
  if (auto* t = _preloadStatusText.get())
    t->text = std::string("Downloads complete: ") + (args.Failed.empty() ? "success" : "failed");
}

// The handlers capture `this`, so they must not outlive the component.
void PreloaderTestManager::OnDestroy() { _subs.Clear(); }

}  // namespace Korvel::TORVExamples::Preloading

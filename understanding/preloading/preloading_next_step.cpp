/*
 * Turns the live state of the preloading scene into one instruction, a tone and some notes for the
 * side panel. The provided callback calls Read, which tests the situations in a fixed order and
 * returns at the first match: missing component, running download, failed result, features still
 * to fetch, both cached. It changes nothing in the scene and keeps no state between calls.
 */
#include "understanding/preloading/preloading_next_step.h"

#include "shell/scene_guidance.h"
#include "understanding/preloading/percent_label.h"

using namespace engine;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples::Preloading {

namespace {

// A feature counts as cached only when its status text equals this string exactly.
const std::string kInCache = "In cache";

// An unset text reads as empty, which differs from kInCache, so its feature counts as still
// needed.
std::string TextOf(const Ref<Text>& text) { return text ? text->text : std::string(); }
bool Pressable(const Ref<Button>& button) { return button && button->interactable; }

NextStep Read(PreloaderTestManager& m) {
  auto* preload = m._preloadManager.get();
  if (preload == nullptr) return {"This scene has no feature-preload component", StepTone::Problem, {}};
  auto& preloader = preload->preloader();
  const std::string dbow = TextOf(m._dbowStatusText), awareness = TextOf(m._contextAwarenessStatusText);
  const std::vector<std::string> notes = {"DBoW: " + dbow + ", context awareness: " + awareness,
                                          "The bar fills as the files arrive; \"Progress value\" is the "
                                          "platform's own number for it, from 0 to 1."};
  // Tested before the result text, so a running download is reported first whatever that text
  // says.
  if (preloader.IsDownloading()) {
    const float progress = m._percentageSlider ? m._percentageSlider->value() : 0.0f;
    return {"Downloading the model files… " + PercentText(progress), StepTone::Wait, notes};
  }
  if (TextOf(m._preloadStatusText) == "Downloads complete: failed") {
    // The reasons go after the general notes, so after a failure with a known reason the last note
    // is a reason.
    std::vector<std::string> why = notes;
    for (arplatform::Feature f : {arplatform::Feature::Dbow, arplatform::Feature::ContextAwareness})
      if (!preloader.FailureReason(f).empty())
        why.push_back(std::string(arplatform::ToString(f)) + ": " + preloader.FailureReason(f));
    return {"A download failed and is not retried: press B for the scene list and open Preloading again to retry",
            StepTone::Problem, why};
  }
  const bool needDbow = dbow != kInCache, needAwareness = awareness != kInCache;
  const bool dbowPressable = Pressable(m._dbowButton), awarenessPressable = Pressable(m._contextAwarenessButton);
  if (needDbow && needAwareness && dbowPressable && awarenessPressable)
    return {"Click Download DBoW or Download Context Awareness to fetch that feature's model files", StepTone::Act,
            notes};
  if (needDbow && dbowPressable) return {"Click Download DBoW to fetch its model files", StepTone::Act, notes};
  if (needAwareness && awarenessPressable)
    return {"Click Download Context Awareness to fetch its model files", StepTone::Act, notes};
  // A press disables its button, so two pressable buttons here mean that nothing was downloaded in
  // this visit.
  if (!needDbow && !needAwareness) {
    if (dbowPressable && awarenessPressable)
      return {"Both features are in the cache already, from an earlier run: start the window with a fresh "
              "--cache folder to watch them download",
              StepTone::Done, notes};
    return {"Downloads complete: both features are in the cache", StepTone::Done, notes};
  }
  return {"Starting the download…", StepTone::Wait, notes};
}

}  // namespace

void ProvidePreloadingNextStep(Scene& scene, PreloaderTestManager& manager) {
  // The callback holds a Ref and tests it on each call; once the manager is gone it gives an empty
  // step.
  scene.app().Service<shell::SceneGuidance>().Provide(scene, [m = Ref<PreloaderTestManager>(&manager)](Application&) {
    if (!m) return NextStep{};
    return Read(*m.get());
  });
}

}  // namespace Korvel::TORVExamples::Preloading

// The preloading scene's next step for the window's side panel: pick the features, wait while
// their files download (with the percentage), then the result; a failed download says what failed
// and how to try again. Read from the scene's texts, buttons and the preloader each frame.
#pragma once

#include "engine/scene/scene.h"
#include "understanding/preloading/preloader_test_manager.h"

namespace Korvel::TORVExamples::Preloading {

void ProvidePreloadingNextStep(engine::Scene& scene, PreloaderTestManager& manager);

}  // namespace Korvel::TORVExamples::Preloading

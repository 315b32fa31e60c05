/*
 * Registers a next-step provider with the scene's guidance service for each of two samples. When
 * the service calls a provider, it passes the application to the shared guidance together with the
 * sample's own wording. The lambdas capture nothing, so they hold no pointer into the scene.
 */
#include "networking/sharedar/shared_ar_next_steps.h"

#include "engine/scene/application.h"
#include "networking/sharedar/shared_ar_guidance.h"

namespace Korvel::TORVExamples {

namespace {

// This sample leaves the session by itself when its own sync fails, so the user only joins again.
constexpr const char* kRejoinAfterFailure = "Sync failed and the phone left the session: press Join again, then look "
                                            "at the object within a minute";

}  // namespace

void ProvideSharedArSessionNextStep(engine::Scene& scene) {
  scene.app().Service<shell::SceneGuidance>().Provide(scene, [](engine::Application& app) {
    // The join text stays unset, so the guidance derives that step from the session field.
    return SharedArNextStep(
        app, {.stable = "Stable: each other phone shows as a small phone with a label (an arrow at the edge when it is "
                        "out of view); Send Test Message reaches every phone's log",
              .failed = kRejoinAfterFailure});
  });
}

void ProvidePeerSyncStateNextStep(engine::Scene& scene) {
  scene.app().Service<shell::SceneGuidance>().Provide(scene, [](engine::Application& app) {
    // The failure line keeps its default, which has the user press Leave before joining again.
    return SharedArNextStep(app, {.stable = "Stable: the rows show every phone's state; Show Status opens the "
                                            "positions and the time it took to sync"});
  });
}

}  // namespace Korvel::TORVExamples

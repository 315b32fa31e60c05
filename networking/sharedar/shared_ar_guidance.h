// The next step of joining a shared-AR session, for the desktop window's side panel: read each
// frame from the device's live state (the feature preloader, the scene's session field and join
// button, the latest shared-AR session and its own sync state, and where the room's feature-rich
// object lies from the camera). Scenes that join a shared-AR session call it from their
// next-step provider and add what comes after Stable themselves:
//
//   guidance.Provide(scene, [](engine::Application& app) {
//     shell::NextStep step = SharedArNextStep(app, {.stable = "Stable: tap the floor to place the court"});
//     return step;
//   });
//
// Cheap enough for once a frame: the room's description is worked out once per world and kept in
// the Application's statics.
#pragma once

#include <string>

#include "engine/scene/application.h"
#include "shell/scene_guidance.h"

namespace Korvel::TORVExamples {

struct SharedArGuidanceOptions {
  // What to do once the resources are in and nothing is joined; empty: read the scene's session
  // field ("Type a session ID…" while it is empty) or, without one, "Press Join".
  std::string join{};
  // The line once the own device is Stable.
  std::string stable = "Stable: this phone shares the other phones' space";
  // The line once the own device gave up (its sync state Failed).
  std::string failed = "Sync failed: press Leave, then Join again and look at the object within a minute";
};

shell::NextStep SharedArNextStep(engine::Application& app, const SharedArGuidanceOptions& options = {});

// Where the room's feature-rich object is, for a user holding this device: "the shoe on the floor,
// front right of the table" (sides as seen from the camera now), or empty when the room has none.
std::string DescribeFeatureObject(engine::Application& app);

// How to get the feature-rich object into the 1 to 5 m band in view from where the camera is now
// ("The shoe is 3.4 m away, to your left: turn left"), or empty when the room has none.
std::string FeatureObjectHint(engine::Application& app);

}  // namespace Korvel::TORVExamples

// The localization scene's next step for the desktop window's side panel: start the camera, go to
// the mapped place of the map identifier and face it, press Localize, and, while an attempt runs,
// why its latest request did not localize with what to change; then the localization. Its notes
// name each mapped place of the room, where it is and where to stand. Read from the live state of
// the scene's manager, the attempt and event managers, and the camera's place in the room.
#pragma once

#include "engine/scene/scene.h"
#include "shell/scene_guidance.h"
#include "sharedspace/localization/localization_example_manager.h"

namespace Korvel::TORVExamples::Localization {

shell::NextStep LocalizationNextStep(engine::Application& app, const LocalizationExampleManager& manager);

// Gives the scene's guidance the next step above, for `manager` of `scene`.
void ProvideLocalizationNextStep(engine::Scene& scene, LocalizationExampleManager& manager);

}  // namespace Korvel::TORVExamples::Localization

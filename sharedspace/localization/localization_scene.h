// Builder of the visual localization scene: the AR camera and session, the localization event
// manager, the localization-attempt component and the depth manager, LocalizationExampleManager
// with its controls, and PersistenceManager placing content at each localized map.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples::Localization {

void BuildLocalizationScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples::Localization

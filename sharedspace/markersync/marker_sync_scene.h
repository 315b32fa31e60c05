// The marker-sync scene: title, the start panel with the create and scan buttons, the reset
// button, the plane reminder, the barcode display and the on-screen log.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples::MarkerSync {

void BuildMarkerSyncScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples::MarkerSync

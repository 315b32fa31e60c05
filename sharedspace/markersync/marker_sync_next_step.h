// The side panel's next step for the marker-sync scene, for whichever role this phone has taken:
// the host is told to find a plane and lay the phone flat so its screen shows the code, the
// scanner to find a plane and hold its phone over the host's screen (with where that screen is
// from its camera), and both when the other phone has joined and aligned.
#pragma once

#include <string>

#include "engine/scene/scene.h"
#include "sharedspace/markersync/marker_sync_session_manager.h"

namespace Korvel::TORVExamples::MarkerSync {

void ProvideMarkerSyncNextStep(engine::Scene& scene, MarkerSyncSessionManager* manager);

// Where the nearest other phone lying screen up is from this phone's camera and how to get over
// it ("The host's screen is 0.6 m to your left and 0.1 m below the camera: …"); when no other
// phone lies flat, says so.
std::string HostScreenHint(engine::Application& app);

}  // namespace Korvel::TORVExamples::MarkerSync

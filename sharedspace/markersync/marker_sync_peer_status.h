// MarkerSyncPeerStatus: the host's line on screen about the phones that joined by its code
// ("Joined: Peer: 1a2b3c (Stable)"), empty while none has. It reads the session manager's
// shared-AR session each frame, so it follows creates and resets without subscriptions.
#pragma once

#include "engine/ui/widgets.h"
#include "sharedspace/markersync/marker_sync_session_manager.h"

namespace Korvel::TORVExamples::MarkerSync {

class MarkerSyncPeerStatus : public engine::Behaviour<MarkerSyncPeerStatus> {
 public:
  engine::Ref<MarkerSyncSessionManager> manager;
  engine::Ref<engine::Text> text;

  void Update() override;
};

}  // namespace Korvel::TORVExamples::MarkerSync

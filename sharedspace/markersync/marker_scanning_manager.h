// MarkerScanningManager: the scanning role of the marker-sync scene. It runs an AR session and,
// at the first plane, asks the platform to scan the camera picture for a host's code, join the
// session the code names and align this phone's space to the host's.
#pragma once

#include "arplatform/ar_session.h"
#include "arplatform/markers/marker_metadata.h"
#include "engine/core/event.h"

namespace Korvel::TORVExamples::MarkerSync {

class MarkerSyncSessionManager;

class MarkerScanningManager {
 public:
  explicit MarkerScanningManager(MarkerSyncSessionManager& manager) : _manager(manager) {}

  void ScanToJoinSession();
  void Reset();

 private:
  void StartScanForMarkers(const arplatform::ARSession::AnchorList& anchors);
  void GotResult(const arplatform::MarkerMetadata& metadata);

  MarkerSyncSessionManager& _manager;
  engine::Subscription _scanStarter;
};

}  // namespace Korvel::TORVExamples::MarkerSync

/*
 * Starts the scanning phone's session and turns its first plane into one marker scan.
 * ScanToJoinSession listens for anchors and runs the session; the batch that holds a plane creates
 * the shared-AR networking and hands it to the platform's scan, whose result is logged.
 */
#include "sharedspace/markersync/marker_scanning_manager.h"

#include "arplatform/markers/marker_colocalization.h"
#include "engine/scene/application.h"
#include "sharedspace/markersync/marker_sync_session_manager.h"

namespace Korvel::TORVExamples::MarkerSync {

void MarkerScanningManager::ScanToJoinSession() {
  if (_manager.ARSession()) return;
  _manager.app().log().Info("Running scanner session.");
  _manager.InitializeARSession();
  // Subscribed before the session runs, so no anchor batch can come before the handler.
  _scanStarter = _manager.ARSession()->anchorsAdded().Subscribe([this](const auto& anchors) { StartScanForMarkers(anchors); });
  _manager.RunARSession();
}

void MarkerScanningManager::StartScanForMarkers(const arplatform::ARSession::AnchorList& anchors) {
  for (const auto& anchor : anchors) {
    if (anchor->anchorType() != arplatform::AnchorType::Plane) {
      _manager.app().log().Info("Found an anchor but not a plane");
      continue;
    }
    // Dropped at the first plane: a later batch would otherwise create a second networking and
    // start a second scan.
    _scanStarter.Reset();
    _manager.InitializeARNetworking();
    _manager.app().log().Info("Starting scan");
    _manager.app().Service<arplatform::MarkerColocalization>().ScanForMarker(
        _manager.ARNetworking(), arplatform::MarkerScanOptions::ScanToJoin | arplatform::MarkerScanOptions::ScanToSync,
        [this](const arplatform::MarkerMetadata& metadata) { GotResult(metadata); });
    break;
  }
}

void MarkerScanningManager::GotResult(const arplatform::MarkerMetadata& metadata) {
  _manager.app().log().Info("Got metadata: " + metadata.ToString());
  _manager.app().log().Info("Got message: " + std::string(metadata.data.begin(), metadata.data.end()));
}

void MarkerScanningManager::Reset() {
  if (_manager.ARSession()) _scanStarter.Reset();
}

}  // namespace Korvel::TORVExamples::MarkerSync

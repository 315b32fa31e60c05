/*
 * Rebuilds the line about joined peers from scratch each frame and writes it to the label only
 * when the text differs.
 */
#include "sharedspace/markersync/marker_sync_peer_status.h"

#include "sharedspace/markersync/marker_mapping_manager.h"

namespace Korvel::TORVExamples::MarkerSync {

void MarkerSyncPeerStatus::Update() {
  auto* label = text.get();
  if (label == nullptr) return;
  std::string line;
  const auto* m = manager.get();
  const auto& shared = m ? m->ARNetworking() : nullptr;
  // Pointers are tested in the order they are followed; when a test fails, line stays empty and
  // the label is cleared.
  if (m != nullptr && m->mapper().hosting() && shared && shared->networking() && shared->networking()->IsConnected()) {
    for (const auto& peer : shared->networking()->OtherPeers())
      line += (line.empty() ? "Joined: " : ", ") + peer.ToString(6) + " (" +
              arplatform::ToString(shared->GetPeerState(peer)) + ")";
  }
  if (label->text != line) label->text = line;
}

}  // namespace Korvel::TORVExamples::MarkerSync

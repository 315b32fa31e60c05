// The sync-state list: one SyncStateTrackedPeer row per peer of the first shared-AR session
// reported to it, the own row included, made from a template under a vertical layout. Rows live
// from a connection or peer-added report until the peer is removed or the session disconnects.
#pragma once

#include <memory>
#include <unordered_map>

#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/ui/widgets.h"
#include "networking/widgets/sync_state_tracked_peer.h"

namespace Korvel::TORVExamples::Helpers {

class SyncStateTrackingList : public engine::Behaviour<SyncStateTrackingList> {
 public:
  engine::Ref<engine::VerticalLayoutGroup> _peerTrackers;
  engine::Ref<engine::GameObject> _rowTemplate;  // carries a SyncStateTrackedPeer

  void Awake() override;
  void OnDestroy() override;

  // Makes the peer's row; a peer that already has one keeps it.
  void CreateTracker(const arplatform::net::Peer& peer);
  void ClearTrackers();
  void OnAnyInitialized(const std::shared_ptr<arplatform::SharedARNetworking>& session);
  void OnDidConnect(const arplatform::net::ConnectedArgs& args);
  void OnDidAddPeer(const arplatform::net::Peer& peer);
  void OnDidRemovePeer(const arplatform::net::Peer& peer);
  void OnWillDisconnect();
  void OnWillDeinitialize();

  // The peer's row, or null.
  SyncStateTrackedPeer* Row(const arplatform::net::Peer& peer) const;
  size_t rowCount() const { return _peerTrackerDict.size(); }

 private:
  engine::Transient<std::unordered_map<arplatform::net::Peer, engine::Ref<engine::GameObject>>> _peerTrackerDict;
  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _session;
  engine::Transient<engine::Subscription> _createdSub;
  engine::SubscriptionSet _sessionSubs;
};

}  // namespace Korvel::TORVExamples::Helpers

/*
 * Keeps one row object per peer in step with a session's membership. The first usable session is
 * taken and its connect, peer and disconnect events create or destroy rows, with a map from peer
 * to row as the record. A disconnect empties the list but keeps the session and its subscriptions,
 * so joining again fills it anew; deinitialization lets the session go.
 */
#include "networking/widgets/sync_state_tracking_list.h"

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/scene/application.h"
#include "engine/scene/transform.h"

namespace Korvel::TORVExamples::Helpers {

using arplatform::SharedARNetworking;
using arplatform::net::Peer;
using engine::GameObject;

void SyncStateTrackingList::Awake() {
  _createdSub = app().Service<arplatform::SharedARNetworkingFactory>().networkingInitialized().Subscribe(
      [this](const std::shared_ptr<SharedARNetworking>& s) { OnAnyInitialized(s); });
}

void SyncStateTrackingList::OnAnyInitialized(const std::shared_ptr<SharedARNetworking>& session) {
  if (_session || !session || session->IsDisposed()) return;
  _session = session;
  // The session must already hold its networking object, since the pointer is dereferenced at
  // once.
  auto& networking = *session->networking();
  _sessionSubs.Add(networking.Connected().Subscribe([this](const auto& a) { OnDidConnect(a); }));
  _sessionSubs.Add(networking.PeerAdded().Subscribe([this](const Peer& p) { OnDidAddPeer(p); }));
  _sessionSubs.Add(networking.PeerRemoved().Subscribe([this](const Peer& p) { OnDidRemovePeer(p); }));
  _sessionSubs.Add(networking.Disconnected().Subscribe([this] { OnWillDisconnect(); }));
  _sessionSubs.Add(session->Deinitialized().Subscribe([this] { OnWillDeinitialize(); }));
  if (networking.IsConnected()) {
    // Seen after it connected: the connected report will not come, so the own row is made here
    // too, before the rows of the peers already present.
    CreateTracker(networking.Self());
    // A local copy, so the loop does not walk a list owned by the session while rows are being
    // made.
    auto others = networking.OtherPeers();
    for (const Peer& p : others) CreateTracker(p);
  }
}

void SyncStateTrackingList::CreateTracker(const Peer& peer) {
  const GameObject* rowTemplate = _rowTemplate.get();
  // The map check lets the same peer be reported by several paths, such as the catch-up above and
  // a later event, without a second row.
  if (rowTemplate == nullptr || peer.IsEmpty() || _peerTrackerDict.count(peer) > 0) return;
  GameObject* row = app().Instantiate(*rowTemplate, engine::Vector3::zero(), engine::Quaternion::identity());
  // The row is told its peer after it is instantiated, so its component may already have found the
  // session by itself.
  if (auto* tracked = row->GetComponentInChildren<SyncStateTrackedPeer>()) tracked->SetupToTrackPeer(peer);
  if (auto* layout = _peerTrackers.get()) row->transform().SetParent(&layout->transform(), false);
  _peerTrackerDict[peer] = engine::Ref<GameObject>(row);
}

void SyncStateTrackingList::OnDidConnect(const arplatform::net::ConnectedArgs& args) { CreateTracker(args.self); }

void SyncStateTrackingList::OnDidAddPeer(const Peer& peer) { CreateTracker(peer); }

void SyncStateTrackingList::OnDidRemovePeer(const Peer& peer) {
  auto it = _peerTrackerDict.find(peer);
  if (it == _peerTrackerDict.end()) return;
  // The row object may be gone already; its map entry is erased all the same.
  if (GameObject* row = it->second.get()) app().Destroy(row);
  _peerTrackerDict.erase(it);
}

void SyncStateTrackingList::ClearTrackers() {
  // Destroys in one pass and clears afterwards, because erasing an entry inside this loop would
  // invalidate its iterator.
  for (auto& [peer, row] : _peerTrackerDict)
    if (GameObject* o = row.get()) app().Destroy(o);
  _peerTrackerDict.clear();
}

void SyncStateTrackingList::OnWillDisconnect() { ClearTrackers(); }

void SyncStateTrackingList::OnWillDeinitialize() {
  if (!_session) return;
  _sessionSubs.Clear();
  _session.reset();
}

// Null has three causes: the peer has no entry, its row object is gone, or the row carries no
// SyncStateTrackedPeer.
SyncStateTrackedPeer* SyncStateTrackingList::Row(const Peer& peer) const {
  auto it = _peerTrackerDict.find(peer);
  GameObject* row = it == _peerTrackerDict.end() ? nullptr : it->second.get();
  return row == nullptr ? nullptr : row->GetComponentInChildren<SyncStateTrackedPeer>();
}

void SyncStateTrackingList::OnDestroy() {
  // Ends the creation notices first, so that no session can be picked up after the current one is
  // released.
  _createdSub.Reset();
  OnWillDeinitialize();
}

}  // namespace Korvel::TORVExamples::Helpers

// ExamplePlayController: a scripted multiplayer playthrough with the mock-play tool. It starts the
// local phone's shared-AR networking in the "Quickstart" session, brings the play configuration's
// mock players into that session one by one (two seconds apart), lets them run their AR sessions,
// then marks them stably localized, logging what the local phone observes: players added, their
// peer states and poses, and maps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "arplatform/ar_configuration.h"
#include "arplatform/ar_session.h"
#include "arplatform/mockplay/mock_play_configuration.h"
#include "arplatform/net/networking_session.h"
#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/scene/component.h"

namespace Korvel::TORVExamples::Vantle {

class ExamplePlayController : public engine::Behaviour<ExamplePlayController> {
 public:
  arplatform::MockPlayConfiguration _playConfiguration;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The playthrough's state, for tests and the scene's status line.
  bool playthroughDone() const { return _done; }
  const std::shared_ptr<arplatform::SharedARNetworking>& localSharedArNetworking() const { return _created; }

 private:
  engine::Routine PlaythroughConnects();
  void OnMapsAdded(const arplatform::ARSession::MapList& maps);
  void OnPeerAdded(const arplatform::net::Peer& peer);
  void OnPeerStateReceived(const arplatform::PeerStateReceivedArgs& args);
  void OnPeerPoseReceived(const arplatform::PeerPoseReceivedArgs& args);
  std::string PlayerText(const arplatform::net::Peer& peer) const;

  engine::Transient<std::shared_ptr<arplatform::ARSession>> _arSession;
  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _sharedArNetworking;
  engine::Transient<std::shared_ptr<arplatform::net::NetworkingSession>> _networking;
  std::vector<uint8_t> _sessionIdentifier;
  arplatform::ARWorldTrackingConfiguration _arConfiguration;

  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _created;  // made by the playthrough
  engine::Transient<bool> _done;
  engine::SubscriptionSet _subscriptions;
};

}  // namespace Korvel::TORVExamples::Vantle

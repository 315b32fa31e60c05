// MockPlayer: one simulated player of the mock-play tool (see mock_play_configuration.h): a phone
// of its own in this process. Its sessions are null where its profile does not use them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "arplatform/ar_session.h"
#include "arplatform/net/networking_session.h"
#include "arplatform/sharedar/peer_state.h"
#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/scene/application.h"

namespace arplatform {

struct MockPlayerProfile;

class MockPlayer {
 public:
  // A phone for `profile` that meets `local` through its networking backend and world.
  MockPlayer(engine::Application& local, const MockPlayerProfile& profile, int index);
  ~MockPlayer();
  MockPlayer(const MockPlayer&) = delete;
  MockPlayer& operator=(const MockPlayer&) = delete;

  const std::string& name() const { return _name; }
  const std::shared_ptr<ARSession>& arSession() const { return _arSession; }
  const std::shared_ptr<net::NetworkingSession>& networking() const { return _networking; }
  const std::shared_ptr<SharedARNetworking>& sharedArNetworking() const { return _shared; }
  // The peer state set for this player (Unknown until set). It is applied to the player's shared-AR
  // session, which takes it once connected (SharedARNetworking::ForcePeerState). Stable first
  // aligns the player's space to its host's exactly, as a perfect localization would: the tool
  // knows where both phones really are.
  void SetPeerState(PeerState state);
  PeerState peerState() const { return _peerState; }
  // "MockPlayer(Name: Player 1)"
  std::string ToString() const;

  // Whether `peer` is this player in its networking session.
  bool Owns(const net::Peer& peer) const;
  engine::Application& app() { return *_app; }
  // One frame of the mock phone.
  void Step(float deltaSeconds);
  // Finds the AR session of a peer of this process (the local phone's or another mock player's).
  std::function<std::shared_ptr<ARSession>(const net::Peer&)> findSession;

 private:
  std::string _name;
  std::unique_ptr<engine::Application> _app;
  std::shared_ptr<ARSession> _arSession;
  std::shared_ptr<net::NetworkingSession> _networking;
  std::shared_ptr<SharedARNetworking> _shared;
  std::shared_ptr<net::NetworkingSession> _ownNetworking;  // made here when no shared one brings it
  std::shared_ptr<ARSession> _ownArSession;
  PeerState _peerState = PeerState::Unknown;
};

}  // namespace arplatform

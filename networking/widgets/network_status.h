// Connection indicator: colours an image and writes a text for the state of the first
// networking session the platform creates, and logs connections, peers and failures.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "arplatform/net/networking_session.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::Helpers {

class NetworkStatus : public engine::Behaviour<NetworkStatus> {
 public:
  // The values index the colour and message arrays, so they must run from 0 without gaps and stay
  // below the arrays' size of 5.
  enum class NetworkState { Uninitialized = 0, Initialized = 1, ConnectedAsHost = 2, ConnectedAsPeer = 3,
                            FailedToConnect = 4 };

  // Either widget may be unset; UpdateIndicator then skips it and still records the state.
  engine::Ref<engine::Image> ConnectedIndicator;
  engine::Ref<engine::Text> ConnectedIndicatorText;
  // Length limit passed to Peer::ToString for the label and the peer log lines; the connection log
  // prints identifiers without it.
  int32_t PeerIdLimit = 6;

  NetworkStatus();
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Replaces whatever session is followed now, unlike OnNetworkingInitialized, which ignores a new
  // session while the current one is alive.
  void ListenToNetworking(const std::shared_ptr<arplatform::net::NetworkingSession>& session);
  void StopListeningToNetworking();
  void UpdateIndicator(NetworkState state, const std::string& text);
  // The state the indicator shows now.
  NetworkState state() const { return _state; }

  void OnNetworkingInitialized(const std::shared_ptr<arplatform::net::NetworkingSession>& session);
  void OnNetworkConnected(const arplatform::net::ConnectedArgs& args);
  void OnNetworkDisconnected();
  void OnNetworkDeinitialized();
  void OnPeerAdded(const arplatform::net::Peer& peer);
  void OnPeerRemoved(const arplatform::net::Peer& peer);
  void OnConnectionDidFailWithError(uint32_t errorCode);

  static engine::Color StateColor(NetworkState state);
  static const char* StateMessage(NetworkState state);

 private:
  // Weak, so the widget does not prolong the session's life; an expired pointer counts as having
  // no session.
  engine::Transient<std::weak_ptr<arplatform::net::NetworkingSession>> _networking;
  // The failure code reported last, set back to 0 by a successful connection.
  engine::Transient<uint32_t> _lastNetworkError = 0;
  engine::Transient<NetworkState> _state = NetworkState::Uninitialized;
  std::array<engine::Color, 5> _indicatorColors{};
  std::array<std::string, 5> _indicatorMessages{};
  engine::Transient<engine::Subscription> _createdSub;
  engine::SubscriptionSet _sessionSubs;
};

}  // namespace Korvel::TORVExamples::Helpers

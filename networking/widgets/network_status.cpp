/*
 * Turns the events of one networking session into an indicator state, an image colour, a label
 * text and log lines. Start waits for a created session, ListenToNetworking subscribes to its
 * events, and the handlers pass state changes to UpdateIndicator, which reads tables filled by the
 * constructor. The weak session pointer also decides whether a newly created session is taken:
 * while it is alive, later ones are ignored.
 */
#include "networking/widgets/network_status.h"

#include "networking/device_networking.h"

using namespace engine;
using namespace arplatform::net;

namespace Korvel::TORVExamples::Helpers {

namespace {
// The constructor fills its tables from this list, so a new state must be added here too;
// otherwise its entry keeps an empty message.
constexpr NetworkStatus::NetworkState kStates[] = {
    NetworkStatus::NetworkState::Uninitialized, NetworkStatus::NetworkState::Initialized,
    NetworkStatus::NetworkState::ConnectedAsHost, NetworkStatus::NetworkState::ConnectedAsPeer,
    NetworkStatus::NetworkState::FailedToConnect};
}

Color NetworkStatus::StateColor(NetworkState state) {
  switch (state) {
    case NetworkState::Uninitialized: return Color::white();
    case NetworkState::Initialized: return Color::yellow();
    case NetworkState::ConnectedAsHost: return Color::magenta();
    case NetworkState::ConnectedAsPeer: return Color::blue();
    case NetworkState::FailedToConnect: return Color::red();
  }
  return Color::white();
}

const char* NetworkStatus::StateMessage(NetworkState state) {
  switch (state) {
    case NetworkState::Uninitialized: return "Not Initialized";
    case NetworkState::Initialized: return "Not Connected";
    case NetworkState::ConnectedAsHost: return "Connected as Host";
    case NetworkState::ConnectedAsPeer: return "Connected as Peer";
    case NetworkState::FailedToConnect: return "Failed to Connect";
  }
  return "";
}

NetworkStatus::NetworkStatus() {
  for (auto s : kStates) {
    _indicatorColors[static_cast<size_t>(s)] = StateColor(s);
    _indicatorMessages[static_cast<size_t>(s)] = StateMessage(s);
  }
}

void NetworkStatus::Awake() { UpdateIndicator(NetworkState::Uninitialized, ""); }

void NetworkStatus::Start() {
  // A session handed to ListenToNetworking before Start is kept, and creation notices are then not
  // subscribed to.
  if (!_networking.expired()) return;
  _createdSub = app().Service<DeviceNetworking>().service().SubscribeNetworkingCreated(
      [this](const std::shared_ptr<NetworkingSession>& s) { OnNetworkingInitialized(s); });
}

void NetworkStatus::OnDestroy() {
  // The callbacks capture this, so both kinds of subscription must end before the object does.
  _createdSub.Reset();
  _sessionSubs.Clear();
}

void NetworkStatus::OnNetworkingInitialized(const std::shared_ptr<NetworkingSession>& session) {
  if (!_networking.expired()) return;
  app().log().Info("Network session initialized");
  ListenToNetworking(session);
}

void NetworkStatus::ListenToNetworking(const std::shared_ptr<NetworkingSession>& session) {
  // Drops the previous session's subscriptions first, so that two sessions cannot drive the
  // indicator at once.
  StopListeningToNetworking();
  UpdateIndicator(NetworkState::Initialized, "");
  _networking = session;
  _sessionSubs.Add(session->Connected().Subscribe([this](const ConnectedArgs& a) { OnNetworkConnected(a); }));
  _sessionSubs.Add(session->ConnectionFailed().Subscribe([this](uint32_t c) { OnConnectionDidFailWithError(c); }));
  _sessionSubs.Add(session->PeerAdded().Subscribe([this](const Peer& p) { OnPeerAdded(p); }));
  _sessionSubs.Add(session->PeerRemoved().Subscribe([this](const Peer& p) { OnPeerRemoved(p); }));
  _sessionSubs.Add(session->Disconnected().Subscribe([this] { OnNetworkDisconnected(); }));
  _sessionSubs.Add(session->Deinitialized().Subscribe([this] { OnNetworkDeinitialized(); }));
}

void NetworkStatus::StopListeningToNetworking() { _sessionSubs.Clear(); }

void NetworkStatus::UpdateIndicator(NetworkState state, const std::string& text) {
  size_t i = static_cast<size_t>(state);
  _state = state;
  if (auto* image = ConnectedIndicator.get()) image->color = _indicatorColors[i];
  // Empty text selects the state's standard message: Initialized with "" shows "Not Connected".
  if (auto* label = ConnectedIndicatorText.get()) label->text = text.empty() ? _indicatorMessages[i] : text;
}

void NetworkStatus::OnNetworkConnected(const ConnectedArgs& args) {
  // The own peer is the host when both peers compare equal. A client's label reads "Connected as
  // Peer" with its shortened identifier on a second line.
  NetworkState state = args.self == args.host ? NetworkState::ConnectedAsHost : NetworkState::ConnectedAsPeer;
  const std::string& message = _indicatorMessages[static_cast<size_t>(state)];
  UpdateIndicator(state, message + "\n" + args.self.ToString(PeerIdLimit));
  app().log().Info(message);
  app().log().Info("\tSelf ID: " + args.self.Identifier.ToString());
  app().log().Info("\tHost ID: " + args.host.Identifier.ToString());
  // Forgets the last failure, so the same code is shown and logged again if it recurs after this
  // connection.
  _lastNetworkError = 0;
}

void NetworkStatus::OnConnectionDidFailWithError(uint32_t errorCode) {
  // A code repeated in a row is reported once: 7, 7, 9 give two messages.
  if (errorCode == _lastNetworkError) return;
  std::string message = "Connection Failed: " + std::to_string(errorCode);
  UpdateIndicator(NetworkState::FailedToConnect, message);
  app().log().Info(message);
  _lastNetworkError = errorCode;
}

void NetworkStatus::OnNetworkDisconnected() {
  // The subscriptions and the session pointer stay, so a reconnect of the same session is still
  // shown.
  UpdateIndicator(NetworkState::Initialized, "");
  app().log().Info("Disconnected from network");
}

void NetworkStatus::OnNetworkDeinitialized() {
  UpdateIndicator(NetworkState::Uninitialized, "");
  app().log().Info("Network session was deinitialized");
  StopListeningToNetworking();
  // Other owners may still keep the session object alive; without this reset
  // OnNetworkingInitialized would go on ignoring new sessions.
  _networking.reset();
}

void NetworkStatus::OnPeerAdded(const Peer& peer) { app().log().Info("Added: " + peer.ToString(PeerIdLimit)); }
void NetworkStatus::OnPeerRemoved(const Peer& peer) { app().log().Info("Removed: " + peer.ToString(PeerIdLimit)); }

}  // namespace Korvel::TORVExamples::Helpers

/*
 * Broadcasts a short random text on four channels and logs such texts when they arrive. Awake
 * subscribes to session creation, and each new session replaces the one before it, so sending and
 * logging concern the latest session only. Deinitialization or destruction drops the session and
 * its subscriptions.
 */
#include "networking/widgets/send_debug_message_helper.h"

#include <string>

#include "networking/device_networking.h"

using namespace engine;
using namespace arplatform::net;

namespace Korvel::TORVExamples::Helpers {

void SendDebugMessageHelper::Awake() {
  _createdSub = app().Service<DeviceNetworking>().service().SubscribeNetworkingCreated(
      [this](const std::shared_ptr<NetworkingSession>& s) { _NetworkingInitialized(s); });
}

void SendDebugMessageHelper::OnDestroy() {
  _createdSub.Reset();
  _sessionSubs.Clear();
  _networking.reset();
}

void SendDebugMessageHelper::_NetworkingInitialized(const std::shared_ptr<NetworkingSession>& session) {
  // Without this, messages of the previous session would still be logged after a new one took its
  // place.
  _sessionSubs.Clear();
  _networking = session;
  _sessionSubs.Add(session->Deinitialized().Subscribe([this] { OnDeinitialized(); }));
  _sessionSubs.Add(
      session->PeerDataReceived().Subscribe([this](const PeerDataReceivedArgs& a) { OnPeerDataReceived(a); }));
}

void SendDebugMessageHelper::OnDeinitialized() {
  _sessionSubs.Clear();
  _networking.reset();
}

void SendDebugMessageHelper::Send() {
  auto session = _networking.lock();
  // The lock gives null before the first session, after a reset and once the session object is
  // gone.
  if (!session || !session->IsConnected()) return;
  // One text serves all four sends, so the receiver's log lines can be matched and differ by
  // channel.
  std::string text = Guid::NewGuid(app().random()).ToString().substr(0, 8);
  std::vector<uint8_t> bytes(text.begin(), text.end());
  for (Channel c : {Channel::UnreliableUnordered, Channel::UnreliableOrdered, Channel::ReliableUnordered,
                    Channel::ReliableOrdered})
    session->BroadcastData(TRANSPORT_TAG, bytes, c, false);
}

void SendDebugMessageHelper::OnPeerDataReceived(const PeerDataReceivedArgs& args) {
  // The event also brings data sent under other tags, which is not debug text.
  if (args.tag != TRANSPORT_TAG) return;
  std::string text(args.data.begin(), args.data.end());
  app().log().Info("Got debug data " + text + " (length: " + std::to_string(args.data.size()) +
                   ", sender: " + args.peer.ToString(6) + ", type: " + ChannelName(args.channel) + ")");
}

}  // namespace Korvel::TORVExamples::Helpers

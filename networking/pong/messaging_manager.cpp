/*
 * Carries the Pong game's events between the phones as tagged messages. Outgoing calls pack a
 * vector into 12 big-endian bytes, or a goal into one byte, and hand them to the session without
 * sending to self; incoming data arrives through the subscription and is applied to the controller
 * or the ball. The session is locked for each use, so once it is gone, sending does nothing. Hits
 * go to the host alone, while goals, ball positions and spawns are broadcast and applied only when
 * the host sent them.
 */
#include "networking/pong/messaging_manager.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/byte_io.h"
#include "networking/pong/ball_behaviour.h"
#include "networking/pong/game_controller.h"

using arplatform::net::Channel;
using arplatform::net::Peer;
using engine::Vector3;

namespace Korvel::TORVExamples::Pong {

MessagingManager::MessagingManager() { _builderMemoryStream.reserve(24); }

MessagingManager::~MessagingManager() { Destroy(); }

// The handler captures this object, so the subscription must end before the object does; Destroy
// sees to that. A null session leaves the manager without a subscription. The ball is set
// separately, and a hit that arrives while there is none is dropped.
void MessagingManager::InitializeMessagingManager(std::shared_ptr<arplatform::net::NetworkingSession> networking,
                                                  GameController* controller) {
  _networking = networking;
  _controller = engine::Ref<GameController>(controller);
  if (networking)
    _dataSubscription = networking->PeerDataReceived().Subscribe(
        [this](const arplatform::net::PeerDataReceivedArgs& args) { OnDidReceiveDataFromPeer(args); });
}

void MessagingManager::SetBallReference(BallBehaviour* ball) { _ball = engine::Ref<BallBehaviour>(ball); }

// The destructor runs this too, so it has to work a second time after an explicit call.
void MessagingManager::Destroy() {
  _dataSubscription.Reset();
  _networking.reset();
}

// The member buffer is cleared and refilled on each call, but the caller gets a copy, so a later
// call cannot change bytes returned earlier.
std::vector<uint8_t> MessagingManager::SerializeVector3(Vector3 vector) {
  _builderMemoryStream.clear();
  engine::BigEndianWriter writer(_builderMemoryStream);
  writer.F32(vector.x);
  writer.F32(vector.y);
  writer.F32(vector.z);
  return _builderMemoryStream;
}

// Reads x, y and z in the order SerializeVector3 writes them. Bytes after the twelfth are ignored;
// fewer than twelve throw.
Vector3 MessagingManager::DeserializeVector3(std::span<const uint8_t> bytes) const {
  engine::BigEndianReader reader(bytes);
  Vector3 v;
  if (!reader.F32(v.x, "x") || !reader.F32(v.y, "y") || !reader.F32(v.z, "z"))
    throw std::runtime_error("End of stream: a vector needs 12 bytes, the message has " +
                             std::to_string(bytes.size()));
  return v;
}

void MessagingManager::Broadcast(_MessageType tag, std::span<const uint8_t> bytes, Channel channel) {
  if (auto networking = _networking.lock())
    networking->BroadcastData(static_cast<uint32_t>(tag), bytes, channel, /*sendToSelf=*/false);
}

void MessagingManager::BallHitByPlayer(const Peer& host, Vector3 direction) {
  auto networking = _networking.lock();
  if (!networking) return;
  const auto bytes = SerializeVector3(direction);
  networking->SendDataToPeer(static_cast<uint32_t>(_MessageType::BallHitMessage), bytes, host,
                             Channel::UnreliableUnordered, /*sendToSelf=*/false);
}

void MessagingManager::GoalScored(const std::string& color) {
  const uint8_t byte = color == "red" ? 0 : 1;
  Broadcast(_MessageType::GoalScoredMessage, std::span(&byte, 1), Channel::ReliableUnordered);
}

// The next frame's position replaces this one, so a lost message does little harm. A lost goal
// would leave the phones with different scores, which is why goals take a reliable channel.
void MessagingManager::BroadcastBallPosition(Vector3 position) {
  const auto bytes = SerializeVector3(position);
  Broadcast(_MessageType::BallPositionMessage, bytes, Channel::UnreliableUnordered);
}

void MessagingManager::SpawnObjects(Vector3 position) {
  const auto bytes = SerializeVector3(position);
  Broadcast(_MessageType::SpawnObjectsMessage, bytes, Channel::ReliableUnordered);
}

// A session that is already gone also counts as "not the host", so the message is dropped and the
// warning written in that case as well.
bool MessagingManager::FromHost(const Peer& sender, const char* what) const {
  auto networking = _networking.lock();
  GameController* controller = _controller.get();
  if (networking && sender == networking->Host()) return true;
  if (controller != nullptr)
    controller->app().log().Warning(std::string("Pong: dropped a ") + what + " message from " + sender.ToString(6) +
                                    ", which is not the host");
  return false;
}

void MessagingManager::OnDidReceiveDataFromPeer(const arplatform::net::PeerDataReceivedArgs& args) {
  const std::vector<uint8_t> data(args.data.begin(), args.data.end());
  GameController* controller = _controller.get();
  // NaN and infinity decode without an error, and a ball velocity taken from them would spoil the
  // positions computed from it, so such vectors are dropped before use.
  auto finite = [&](const Vector3& v, const char* what) {
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return true;
    if (controller != nullptr)
      controller->app().log().Warning(std::string("Pong: dropped a ") + what + " message from " +
                                      args.peer.ToString(6) + " with a vector that is not finite");
    return false;
  };
  switch (static_cast<_MessageType>(args.tag)) {
    case _MessageType::BallHitMessage: {
      const Vector3 direction = DeserializeVector3(data);
      if (!finite(direction, "hit")) return;
      BallBehaviour* ball = _ball.get();
      auto networking = _networking.lock();
      if (ball == nullptr || !networking || !networking->IsHost()) return;
      if (ball->_isGameStarted && ball->_isHost) {
        // The velocity takes the speed from before the increase: starting at 1.0, the first hit
        // moves the ball at 1.0 times the direction and leaves 1.1, the second uses 1.1 and leaves
        // 1.21. Swapping these two lines would speed up the current hit instead of the next.
        ball->_velocity = direction * ball->_initialVelocity;
        ball->_initialVelocity *= 1.1f;
      }
      return;
    }
    case _MessageType::GoalScoredMessage: {
      // The length is checked before the sender, so an empty goal message throws whoever sent it,
      // while one with a byte from a peer other than the host is logged and dropped.
      if (data.empty()) throw std::out_of_range("Bad index: the goal message has no byte");
      if (!FromHost(args.peer, "goal") || controller == nullptr) return;
      if (data[0] != 0) {
        controller->app().log().Info("Point scored for team red");
        controller->RedScore += 1;
      } else {
        controller->app().log().Info("Point scored for team blue");
        controller->BlueScore += 1;
      }
      controller->SetScoreText("Score: " + std::to_string(controller->RedScore) + " - " +
                               std::to_string(controller->BlueScore));
      return;
    }
    case _MessageType::BallPositionMessage: {
      const Vector3 position = DeserializeVector3(data);
      // The checks run left to right and stop at the first failure, so a bad message writes at
      // most one warning.
      if (!finite(position, "ball position") || !FromHost(args.peer, "ball position") || controller == nullptr)
        return;
      controller->SetBallLocation(position);
      return;
    }
    case _MessageType::SpawnObjectsMessage: {
      // The line comes before the position is read: a spawn message too short to hold one still
      // writes it, then fails and changes nothing.
      if (controller != nullptr) controller->app().log().Info("Creating game objects");
      const Vector3 position = DeserializeVector3(data);
      if (!finite(position, "spawn") || !FromHost(args.peer, "spawn") || controller == nullptr) return;
      controller->InstantiateObjects(position);
      return;
    }
  }
  // Each case above returns or throws, so only a tag that matches none of them gets here.
  throw std::invalid_argument("Received unknown tag from message");
}

}  // namespace Korvel::TORVExamples::Pong

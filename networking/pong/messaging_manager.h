// The Pong game's message layer over the raw messages of the networking session: four tagged
// messages, each one payload with no header (vectors as three big-endian IEEE 754 singles, the
// goal as one byte), and the decoding of what arrives into calls on the game controller and
// the ball. A plain object owned by the GameController; main-thread only.
//
//   tag 1 BallHitMessage       direction, unreliable unordered, to the host only
//   tag 2 GoalScoredMessage    0 = point for blue, 1 = point for red, reliable unordered, broadcast
//   tag 3 BallPositionMessage  ball position, unreliable unordered, broadcast every host frame
//   tag 4 SpawnObjectsMessage  field position, reliable unordered, broadcast
//
// Receiving throws std::invalid_argument("Received unknown tag from message") for other tags and
// an end-of-stream or bad-index error for short payloads (the networking service logs them).
// Messages that only the host sends (2, 3, 4) are taken from the host peer only, hits only by
// the host, and vectors must be finite: anything else is dropped with a log line.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "arplatform/net/networking_session.h"
#include "engine/core/vector3.h"
#include "engine/scene/object_handle.h"

namespace Korvel::TORVExamples::Pong {

class BallBehaviour;
class GameController;

class MessagingManager {
 public:
  enum class _MessageType : uint32_t {
    BallHitMessage = 1,
    GoalScoredMessage = 2,
    BallPositionMessage = 3,
    SpawnObjectsMessage = 4,
  };

  MessagingManager();
  ~MessagingManager();
  MessagingManager(const MessagingManager&) = delete;
  MessagingManager& operator=(const MessagingManager&) = delete;

  void InitializeMessagingManager(std::shared_ptr<arplatform::net::NetworkingSession> networking,
                                  GameController* controller);
  void SetBallReference(BallBehaviour* ball);
  void BallHitByPlayer(const arplatform::net::Peer& host, engine::Vector3 direction);
  void GoalScored(const std::string& color);
  void BroadcastBallPosition(engine::Vector3 position);
  void SpawnObjects(engine::Vector3 position);
  void Destroy();

  // The data-received handler (public so the game's tests can feed it).
  void OnDidReceiveDataFromPeer(const arplatform::net::PeerDataReceivedArgs& args);

 private:
  std::vector<uint8_t> SerializeVector3(engine::Vector3 vector);
  engine::Vector3 DeserializeVector3(std::span<const uint8_t> bytes) const;
  void Broadcast(_MessageType tag, std::span<const uint8_t> bytes, arplatform::net::Channel channel);
  // False (with a log line) when `sender` is not the session's host.
  bool FromHost(const arplatform::net::Peer& sender, const char* what) const;

  std::weak_ptr<arplatform::net::NetworkingSession> _networking;
  engine::Ref<GameController> _controller;
  engine::Ref<BallBehaviour> _ball;
  std::vector<uint8_t> _builderMemoryStream;
  engine::Subscription _dataSubscription;
};

}  // namespace Korvel::TORVExamples::Pong

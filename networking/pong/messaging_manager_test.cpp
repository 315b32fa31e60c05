// The Pong messages on the wire and what a phone does with each one that arrives.
#include "networking/pong/messaging_manager.h"

#include <gtest/gtest.h>

#include "engine/core/byte_io.h"
#include "arplatform/net/network_hub.h"
#include "arplatform/net/text_util.h"
#include "networking/pong/ball_behaviour.h"
#include "networking/pong/game_controller.h"
#include "networking/pong/pong_scene.h"
#include "networking/pong/pong_test_support.h"

using namespace Korvel::TORVExamples::Pong;
using arplatform::net::Channel;
using arplatform::net::Peer;
using arplatform::net::PeerDataReceivedArgs;
using engine::Vector3;
using Korvel::TORVExamples::Pong::testing::PongPair;

namespace {

// One message as session B received it. The payload is kept as hex text, so a failed comparison
// prints readable bytes.
struct Sent {
  uint32_t tag;
  Channel channel;
  std::string hex;
};

// Two networking sessions on a hub: A (the host) sends through a manager, B records.
class PongMessagesOnTheWire : public ::testing::Test {
 protected:
  // A joins and gets a frame of its own before B joins, because the first phone in becomes the
  // host. The recorder is attached only after both have joined, so the list starts with the
  // manager's own messages.
  void SetUp() override {
    sa->Join("PONG");
    Pump(1);
    sb->Join("PONG");
    Pump(2);
    sub = sb->PeerDataReceived().Subscribe([this](const PeerDataReceivedArgs& m) {
      sent.push_back({m.tag, m.channel, arplatform::net::ToHex(m.data)});
    });
    // A null controller is enough here: the fixture uses only the sending side of the manager, and
    // session B records without sending anything back.
    manager.InitializeMessagingManager(sa, nullptr);
  }
  void Pump(int frames) {
    for (int i = 0; i < frames; ++i) {
      a.Pump();
      b.Pump();
    }
  }
  // Runs two frames so that pending messages reach B, then hands over the list and leaves it
  // empty. Each call therefore returns only what arrived since the one before.
  std::vector<Sent> Take() {
    Pump(2);
    return std::exchange(sent, {});
  }

  // Member order matters. The hub must exist before the services built on it, and they before
  // their sessions. The subscription comes last, so it is destroyed before the list its callback
  // writes to.
  std::shared_ptr<arplatform::net::NetworkHub> hub = arplatform::net::NetworkHub::Create();
  arplatform::net::NetworkingService a{hub}, b{hub};
  std::shared_ptr<arplatform::net::NetworkingSession> sa = a.Create(), sb = b.Create();
  MessagingManager manager;
  std::vector<Sent> sent;
  engine::Subscription sub;
};

}  // namespace

TEST_F(PongMessagesOnTheWire, PayloadsTagsAndChannels) {
  manager.BroadcastBallPosition({1, 0, -2.5f});
  manager.BroadcastBallPosition({1, 0, -2.5f});  // the reused buffer gives 12 bytes again
  manager.SpawnObjects({0.5f, -1, 2});
  // The colour names the goal that was hit, not the team that scores: "red" sends 0, a point for
  // blue. "green" shows that an unknown colour is sent as 1, just like "blue".
  for (const char* color : {"red", "blue", "green"}) manager.GoalScored(color);
  const auto got = Take();
  // Must stop the test on a mismatch, because the loop below indexes the expected table by the
  // number of messages received.
  ASSERT_EQ(got.size(), 6u);
  struct Expected {
    uint32_t tag;
    Channel channel;
    const char* hex;
  };
  // Compared by position, so the test counts on the in-process hub delivering in sending order
  // even on unordered channels. In the first row 1 is 3f800000, 0 is 00000000 and -2.5 is
  // c0200000.
  const Expected expected[] = {
      {3, Channel::UnreliableUnordered, "3f80000000000000c0200000"},
      {3, Channel::UnreliableUnordered, "3f80000000000000c0200000"},
      {4, Channel::ReliableUnordered, "3f000000bf80000040000000"},
      {2, Channel::ReliableUnordered, "00"},
      {2, Channel::ReliableUnordered, "01"},
      {2, Channel::ReliableUnordered, "01"},
  };
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].tag, expected[i].tag) << i;
    EXPECT_EQ(got[i].channel, expected[i].channel) << i;
    EXPECT_EQ(got[i].hex, expected[i].hex) << i;
  }
  // A hit goes to the named peer only, unreliably.
  manager.BallHitByPlayer(sb->Self(), {0, 0, -1});
  const auto hit = Take();
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_EQ(hit[0].tag, 1u);
  EXPECT_EQ(hit[0].channel, Channel::UnreliableUnordered);
  EXPECT_EQ(hit[0].hex, "0000000000000000bf800000");
  // After Destroy nothing more is sent.
  manager.Destroy();
  manager.BroadcastBallPosition({1, 2, 3});
  EXPECT_TRUE(Take().empty());
}

// Messages fed straight to the other phone's handler, as the networking service would.
class PongMessagesReceived : public ::testing::Test {
 protected:
  void SetUp() override { pair.JoinAndSync(); }
  GameController& client() { return pair.client.Find<GameController>(); }
  Peer hostPeer() { return pair.host.Find<SharedSessionJoiner>().session()->networking()->Self(); }
  Peer clientPeer() { return pair.client.Find<SharedSessionJoiner>().session()->networking()->Self(); }
  // Sends raw bytes under `tag` from one phone's session to the other.
  void SendRaw(bool fromHost, uint32_t tag, std::vector<uint8_t> bytes) {
    // Goes around the manager, so a test can send tags, lengths and senders that it would not
    // produce itself. The channel differs from the game's own on purpose of no check: the receiver
    // goes by tag. Two frames let the message arrive.
    auto& phone = fromHost ? pair.host : pair.client;
    phone.Find<SharedSessionJoiner>().session()->networking()->BroadcastData(tag, bytes, Channel::ReliableOrdered);
    pair.Frames(2);
  }
  // Builds the 12-byte payload without the manager's private serializer, so the receiving tests do
  // not lean on the sending code.
  static std::vector<uint8_t> Vec(Vector3 v) {
    std::vector<uint8_t> out;
    engine::BigEndianWriter w(out);
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
    return out;
  }
  PongPair pair{BuildPongScene};
};

TEST_F(PongMessagesReceived, GoalBytesSpawnAndBallPosition) {
  SendRaw(true, 4, Vec({0.5f, 0, 1}));
  ASSERT_NE(client().playingField(), nullptr);
  EXPECT_EQ(client().playingField()->transform().position(), (Vector3{0.5f, 0, 1}));
  EXPECT_EQ(client().scoreText->text, "Score: 0 - 0");
  // Any non-zero byte counts as a point for red, not just 1, so 7 moves the left-hand number.
  SendRaw(true, 2, {7});
  EXPECT_EQ(client().scoreText->text, "Score: 1 - 0");
  SendRaw(true, 2, {0, 9, 9});  // bytes after the first are ignored
  EXPECT_EQ(client().scoreText->text, "Score: 1 - 1");
  EXPECT_EQ(pair.client.Count("Point scored for team red"), 1u);
  EXPECT_EQ(pair.client.Count("Point scored for team blue"), 1u);
  EXPECT_FALSE(client().isGameStarted());
  // The client gets no separate start message: the first ball position it accepts is what marks
  // its game as started.
  SendRaw(true, 3, Vec({0.7f, 0, 1.2f}));
  EXPECT_TRUE(client().isGameStarted());
  EXPECT_EQ(client().ball()->transform().position(), (Vector3{0.7f, 0, 1.2f}));
}

TEST_F(PongMessagesReceived, BadMessagesChangeNothingAndLogOneLineEach) {
  // A valid spawn comes first, so the client has a ball and a score of 0 - 0 that the bad messages
  // could disturb.
  SendRaw(true, 4, Vec({0.5f, 0, 1}));
  const Vector3 ballBefore = client().ball()->transform().position();
  struct Case {
    const char* name;
    bool fromHost;
    uint32_t tag;
    std::vector<uint8_t> bytes;
    const char* line;
    bool creating = false;  // writes "Creating game objects" before it fails
  };
  // An infinite coordinate still fills a complete 12-byte payload, so only the check for finite
  // values can reject it.
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"tag 0", true, 0, {1}, "Received unknown tag from message"},
      {"tag 5", true, 5, {1}, "Received unknown tag from message"},
      {"short position", true, 3, std::vector<uint8_t>(11, 0), "End of stream"},
      {"short spawn", true, 4, {0x3f, 0x80}, "End of stream", true},
      {"empty goal", true, 2, {}, "Bad index"},
      {"infinite position", true, 3, Vec({inf, 0, 0}), "not finite"},
      {"position from the other player", false, 3, Vec({9, 0, 9}), "which is not the host"},
      {"goal from the other player", false, 2, {1}, "which is not the host"},
      {"spawn from the other player", false, 4, Vec({9, 0, 9}), "which is not the host", true},
  };
  for (const auto& c : cases) {
    // The receiver is the other phone of the sender.
    auto& receiver = c.fromHost ? pair.client : pair.host;
    // Log lines pile up over the whole test: the valid spawn has already written "Creating game
    // objects", and two cases share the unknown-tag line. Only the difference around each send
    // says what that case did.
    const size_t before = receiver.Count(c.line);
    const size_t creating = receiver.Count("Creating game objects");
    SendRaw(c.fromHost, c.tag, c.bytes);
    EXPECT_EQ(receiver.Count(c.line) - before, 1u) << c.name;
    EXPECT_EQ(receiver.Count("Creating game objects") - creating, c.creating ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(client().scoreText->text, "Score: 0 - 0");
  EXPECT_EQ(client().ball()->transform().position(), ballBefore);
  EXPECT_FALSE(client().isGameStarted());
  // The valid spawn was sent raw from the host's session, so the host's own controller never
  // placed a field. A field here, or a score other than 0, would mean a message from the client
  // had been accepted.
  auto& host = pair.host.Find<GameController>();
  EXPECT_EQ(host.playingField(), nullptr);
  EXPECT_EQ(host.RedScore + host.BlueScore, 0);
}

TEST_F(PongMessagesReceived, HitsMoveOnlyTheStartedHostsBall) {
  auto& host = pair.host.Find<GameController>();
  // Places the field directly, without a tap. The frames that follow let the client create its
  // objects too, which the last check needs.
  host.InstantiateObjects({0, 0, 0});
  pair.Frames(3);
  // Before the start the host's ball ignores hits; the other phone ignores them always.
  SendRaw(false, 1, Vec({1, 0, 0}));
  EXPECT_EQ(host.ballBehaviour()->_velocity, (Vector3{}));
  host.StartGame();
  host.ballBehaviour()->_velocity = {};
  SendRaw(false, 1, Vec({1, 0, 0}));
  // An accepted hit raises this speed by a tenth, here from 1 to 1.1, so the value shows that
  // exactly one hit counted and that the one sent before the start left no trace.
  EXPECT_NEAR(host.ballBehaviour()->_initialVelocity, 1.1f, 1e-6f);
  SendRaw(true, 1, Vec({1, 0, 0}));
  EXPECT_EQ(client().ballBehaviour()->_velocity, (Vector3{}));
}

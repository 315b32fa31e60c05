/*
 * Runs a relay on loopback and drives it with NetworkingService clients and a raw ENet client,
 * covering joins, messages, stored values, refusals and shutdown. The relay works on its own
 * thread while the test thread pumps the service clients, so a test acts, pumps until a condition
 * holds and only then asserts. Event handlers fill local variables which those conditions read,
 * and what the relay logs is awaited through relayLog. The address and start-up tests at the end
 * use no fixture.
 */
#include "arplatform/net/relay.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "arplatform/net/enet_support.h"
#include "arplatform/net/frame_codec.h"
#include "arplatform/net/networking_service.h"
#include "arplatform/net/raw_relay_client.h"
#include "arplatform/net/relay_fixture.h"
#include "arplatform/net/test_support.h"

using namespace arplatform::net;
using arplatform::net::testing::LogCapture;
using arplatform::net::testing::PumpUntil;
using arplatform::net::testing::RawClient;
using arplatform::net::testing::TempDir;

namespace {

std::vector<uint8_t> B(std::string_view s) { return {s.begin(), s.end()}; }

class RelayTest : public arplatform::net::testing::RelayFixture {
 protected:
  void SetUp() override { StartRelay(0); }
  // Each call in one test opens the same database file in the test's folder, so a second relay
  // finds what the first one stored. Port 0 takes a free port; a restart passes the former port
  // instead.
  void StartRelay(uint16_t port) {
    RelayOptions options;
    // Kept small so that the 1025-byte message among the bad frames is over the limit by exactly
    // one byte.
    options.limits.maxMessageBytes = 1024;
    options.seed = 42;
    Start(options, port);
  }
};

}  // namespace

TEST_F(RelayTest, DevicesShareMessagesAndValuesThroughTheRelay) {
  NetworkingService a(Client()), b(Client());
  auto sa = a.Create(), sb = b.Create();
  sa->Join("ROOM");
  // Waiting here fixes the order of joining: a is in the session before b asks, which the host
  // checks below depend on.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return sa->IsConnected(); }));
  std::vector<Peer> addedAtA;
  // Subscribed before b joins; later, the event for b could already have passed.
  auto added = sa->PeerAdded().Subscribe([&](const Peer& p) { addedAtA.push_back(p); });
  sb->Join("ROOM");
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return sb->IsConnected() && !addedAtA.empty(); }));
  EXPECT_TRUE(sa->IsHost());
  EXPECT_EQ(sb->Host(), sa->Self());
  EXPECT_EQ(addedAtA, std::vector<Peer>{sb->Self()});
  EXPECT_EQ(sb->ArBackendVersion(), "TORV relay 1.0 (protocol 1)");

  std::vector<PeerDataReceivedArgs> got;
  auto data = sa->PeerDataReceived().Subscribe([&](const PeerDataReceivedArgs& m) { got.push_back(m); });
  // Sends the same payload once on every channel, so the tag and data checks below hold for
  // whichever copies arrive.
  for (int c = 0; c < kChannelCount; ++c) sb->BroadcastData(4, B("0f8fad5b"), static_cast<Channel>(c));
  std::vector<std::string> values;
  auto kv = sb->PersistentKeyValueUpdated().Subscribe([&](const KeyValueUpdatedArgs& u) {
    values.push_back(u.key + "=" + std::string(u.value.begin(), u.value.end()));
  });
  sa->StorePersistentKeyValue("Color", B("red"));
  // Only the reliable copies are counted, because a datagram on an unreliable channel may be lost
  // even on loopback. The wait needs both reliable copies; an unreliable one that does arrive is
  // still checked by the loop.
  auto reliableCount = [&] {
    return std::count_if(got.begin(), got.end(), [](const auto& m) { return IsReliable(m.channel); });
  };
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return reliableCount() == 2 && values.size() == 1; }));
  for (const auto& m : got) {
    EXPECT_EQ(m.peer, sb->Self());
    EXPECT_EQ(m.tag, 4u);
    EXPECT_EQ(m.data, B("0f8fad5b"));
  }
  EXPECT_EQ(values, std::vector<std::string>{"Color=red"});
}

TEST_F(RelayTest, RestartKeepsAcknowledgedValuesAndRejoinersReceiveThem) {
  NetworkingService a(Client());
  auto sa = a.Create();
  std::vector<std::string> values;
  int disconnected = 0;
  auto kv = sa->PersistentKeyValueUpdated().Subscribe([&](const KeyValueUpdatedArgs& u) {
    values.push_back(u.key + "=" + std::string(u.value.begin(), u.value.end()));
  });
  auto dis = sa->Disconnected().Subscribe([&] { ++disconnected; });
  sa->Join("ROOM");
  ASSERT_TRUE(PumpUntil({&a}, [&] { return sa->IsConnected(); }));
  sa->StorePersistentKeyValue("Color", B("blue"));
  // The storing peer gets the update event for its own value too. Stopping the relay before this
  // event would leave open whether the value had reached the database.
  ASSERT_TRUE(PumpUntil({&a}, [&] { return values.size() == 1; }));  // acknowledged

  // The client's options name this port for good, so the second relay has to listen on the same
  // one for the rejoin to find it.
  const uint16_t port = relay->Port();
  relay->Stop();
  ASSERT_TRUE(PumpUntil({&a}, [&] { return disconnected == 1; }));
  StartRelay(port);
  sa->Join("ROOM");
  // Nothing is stored after the restart, so the second "Color=blue" can only come from the
  // database, delivered because of the join. The first was the acknowledgement.
  ASSERT_TRUE(PumpUntil({&a}, [&] { return values.size() == 2; }));
  EXPECT_EQ(values, (std::vector<std::string>{"Color=blue", "Color=blue"}));
  EXPECT_TRUE(sa->IsHost());
}

TEST_F(RelayTest, UnreachableRelayGivesConnectionFailedWithItsCode) {
  RelayClientOptions options = Client();
  options.port = arplatform::net::testing::UnusedUdpPort();
  // Far shorter than the 3000 ms allowed to the pump below, so the client gives up well before the
  // test does.
  options.connectTimeoutMs = 300;
  engine::Log log;
  LogCapture captured(log);
  NetworkingService a(options, &log);
  auto sa = a.Create();
  std::vector<uint32_t> codes;
  auto failed = sa->ConnectionFailed().Subscribe([&](uint32_t code) { codes.push_back(code); });
  sa->Join("ROOM");
  ASSERT_TRUE(PumpUntil(
      {&a}, [&] { return !codes.empty(); }, std::chrono::milliseconds(3000)));
  // The whole list is compared, so a failure reported twice by then would also fail the test.
  EXPECT_EQ(codes, std::vector<uint32_t>{static_cast<uint32_t>(ErrorCode::Unreachable)});
  EXPECT_FALSE(sa->IsConnected());
  EXPECT_TRUE(captured.Contains("Networking: could not link to the relay at 127.0.0.1:" + std::to_string(options.port) +
                                ": relay unreachable"));
}

TEST_F(RelayTest, StoppingTheRelayDisconnectsItsClients) {
  engine::Log log;
  LogCapture captured(log);
  NetworkingService a(Client(), &log);
  auto sa = a.Create();
  int disconnected = 0;
  auto dis = sa->Disconnected().Subscribe([&] { ++disconnected; });
  sa->Join("ROOM");
  ASSERT_TRUE(PumpUntil({&a}, [&] { return sa->IsConnected(); }));
  // Stop runs on a second thread so that this one can keep pumping the client while the relay
  // shuts down and the client learns of it.
  std::thread stopper([&] { relay->Stop(); });
  ASSERT_TRUE(PumpUntil({&a}, [&] { return disconnected == 1; }));
  stopper.join();
  EXPECT_TRUE(captured.Contains("the relay is shutting down"));
}

TEST_F(RelayTest, BadFramesAreRefusedToTheSenderAndNothingElseChanges) {
  NetworkingService victim(Client());
  auto sv = victim.Create();
  // One counter serves both messages and stored values, so a bad frame that leaked through as
  // either would show in the final count.
  int victimEvents = 0;
  auto data = sv->PeerDataReceived().Subscribe([&](const PeerDataReceivedArgs&) { ++victimEvents; });
  auto kv = sv->PersistentKeyValueUpdated().Subscribe([&](const KeyValueUpdatedArgs&) { ++victimEvents; });
  sv->Join("ROOM");
  ASSERT_TRUE(PumpUntil({&victim}, [&] { return sv->IsConnected(); }));

  RawClient raw(relay->Port());
  ASSERT_TRUE(raw.WaitFor(ENET_EVENT_TYPE_CONNECT));
  // The raw client joins two sessions over one connection: slot 1 is its membership in ROOM, slot
  // 2 the one in OTHER. Later frames choose the session by slot number alone.
  raw.Send(JoinRequest{1, 0, B("ROOM"), {}});
  auto joined = raw.Next<Joined>();
  ASSERT_TRUE(joined);
  raw.Send(JoinRequest{2, 0, B("OTHER"), {}});
  ASSERT_TRUE(raw.Next<Joined>());
  // Once the victim sees the raw client as a peer, a frame that was wrongly relayed would have a
  // member to reach.
  ASSERT_TRUE(PumpUntil({&victim}, [&] { return sv->OtherPeers().size() == 1; }));

  // A valid message with an empty sender field. Its first 10 bytes serve as the truncated case,
  // and the whole frame is sent at the end as the real message.
  auto dataFrame =
      EncodeFrame(ClientMessage{DataRequest{1, Peer{}, Channel::ReliableOrdered, kFlagBroadcast, 4, 1, {}, B("hi")}});
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    ErrorCode code;
    const char* logged;
  };
  // Each case breaks one rule. In the truncated one the sender field starts at offset 6 and needs
  // 16 bytes, so 22 are required and only 4 of them are left. The last case is a well-formed
  // frame, but of a type that relays send and clients may not.
  const Case cases[] = {
      {"forged sender",
       EncodeFrame(
           ClientMessage{DataRequest{1, sv->Self(), Channel::ReliableOrdered, kFlagBroadcast, 4, 1, {}, B("x")}}),
       ErrorCode::ForgedSender, "claims to come from "},
      {"a slot of no membership",
       EncodeFrame(ClientMessage{DataRequest{9, Peer{}, Channel::ReliableOrdered, kFlagBroadcast, 4, 1, {}, B("x")}}),
       ErrorCode::NotJoined, "Data for slot 9, which it has not joined"},
      {"oversized message",
       EncodeFrame(
           ClientMessage{DataRequest{1, Peer{}, Channel::ReliableOrdered, kFlagBroadcast, 4, 1, {}, Bytes(1025)}}),
       ErrorCode::MessageTooLarge, "message of 1025 bytes in session \"ROOM\" exceeds the limit of 1024"},
      {"truncated frame", std::vector<uint8_t>(dataFrame.begin(), dataFrame.begin() + 10), ErrorCode::MalformedFrame,
       "frame of 10 bytes: Data frame: truncated: the sender needs 16 bytes at offset 6"},
      {"unknown frame type", {1, 0x55, 0, 0}, ErrorCode::MalformedFrame, "unknown client frame type 0x55"},
      {"relay frame type", EncodeFrame(ServerMessage{PeerJoined{1, sv->Self()}}), ErrorCode::MalformedFrame,
       "unknown client frame type 0x84"},
  };
  // The refusal is awaited before the next frame goes out, so each answer belongs to its own case.
  // A refusal also leaves the connection usable, or the following case would get no answer.
  for (const auto& c : cases) {
    raw.Send(c.frame);
    auto refused = raw.Next<Refused>();
    ASSERT_TRUE(refused) << c.name;
    EXPECT_EQ(refused->code, c.code) << c.name;
    EXPECT_TRUE(relayLog->WaitFor(c.logged)) << c.name;
  }
  // The frame for the other session's membership (slot 2) reaches nobody in ROOM either.
  raw.Send(
      EncodeFrame(ClientMessage{DataRequest{2, Peer{}, Channel::ReliableOrdered, kFlagBroadcast, 4, 1, {}, B("x")}}));
  // Still a member, still heard, under its real name.
  std::vector<Peer> senders;
  auto real = sv->PeerDataReceived().Subscribe([&](const PeerDataReceivedArgs& m) { senders.push_back(m.peer); });
  raw.Send(dataFrame);
  ASSERT_TRUE(PumpUntil({&victim}, [&] { return !senders.empty(); }));
  EXPECT_EQ(senders, std::vector<Peer>{joined->self});
  // The one event is the real message itself, so none of the earlier frames had reached the victim
  // by then.
  EXPECT_EQ(victimEvents, 1);
  // One for each of the six cases. The frame for slot 2 is not counted, since the raw client is a
  // member there and the frame is valid.
  EXPECT_EQ(relay->Stats().refused, 6u);
}

TEST_F(RelayTest, ClientOfAnotherProtocolVersionIsTurnedAway) {
  // The version is one above the relay's own. The log text checked below spells out 2 and 1, so it
  // must change together with kProtocolVersion.
  RawClient raw(relay->Port(), kProtocolVersion + 1);
  uint32_t reason = 0;
  // The refusal arrives as the reason number of the ENet disconnect, not as a Refused frame.
  ASSERT_TRUE(raw.WaitFor(ENET_EVENT_TYPE_DISCONNECT, &reason));
  EXPECT_EQ(reason, static_cast<uint32_t>(ErrorCode::VersionMismatch));
  EXPECT_TRUE(relayLog->WaitFor("protocol version 2, this relay speaks 1"));
}

TEST(RelayAddress, ParsesHostAndPortAndExplainsMistakes) {
  RelayClientOptions o;
  std::string error;
  ASSERT_TRUE(ParseRelayAddress("10.0.0.5:7000", o, error));
  EXPECT_EQ(o.host, "10.0.0.5");
  EXPECT_EQ(o.port, 7000);
  // Covers a missing colon, an empty host, ports just below and well above the range, and a port
  // that begins with digits but is no number as a whole. The bracketed IPv6 form gets its own
  // explanation.
  const std::pair<const char*, const char*> bad[] = {
      {"localhost", "is not HOST:PORT"},
      {":7000", "is not HOST:PORT"},
      {"host:0", "port \"0\" is not 1 to 65535"},
      {"host:70000", "port \"70000\" is not 1 to 65535"},
      {"host:12ab", "port \"12ab\" is not 1 to 65535"},
      {"[::1]:7000", "only IPv4 addresses and host names"},
  };
  for (const auto& [text, why] : bad) {
    EXPECT_FALSE(ParseRelayAddress(text, o, error)) << text;
    EXPECT_NE(error.find(why), std::string::npos) << text << ": " << error;
  }
}

TEST(RelayStart, BadBindAddressOrDatabaseIsAClearError) {
  TempDir dir;
  RelayOptions options;
  options.bindAddress = "not-an-address";
  options.port = 0;
  options.databasePath = dir.File("r.sqlite3");
  std::string error;
  // The database path is valid here, so the address alone causes the failure; the next attempt
  // reverses this with a good address and a folder that does not exist.
  EXPECT_FALSE(Relay(options).Start(error));
  EXPECT_EQ(error, "invalid bind address \"not-an-address\" (a dotted IPv4 address is expected)");
  options.bindAddress = "127.0.0.1";
  options.databasePath = dir.File("missing/r.sqlite3");
  EXPECT_FALSE(Relay(options).Start(error));
  EXPECT_NE(error.find("missing/r.sqlite3"), std::string::npos) << error;
  // A stored key longer than any frame can carry stops the start instead of reaching a joiner.
  options.databasePath = dir.File("r.sqlite3");
  {
    // The inner block closes the store before the relay opens the same file.
    auto store = KeyValueStore::Open(options.databasePath, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Put(std::vector<uint8_t>{'R'}, std::string(70000, 'k'), {}, error)) << error;
  }
  EXPECT_FALSE(Relay(options).Start(error));
  // The message must lead a reader to the bad entry: file, row, session and the start of the key.
  EXPECT_NE(error.find("r.sqlite3: row 1 (session \"R\"): the key \"kkk"), std::string::npos) << error;
}

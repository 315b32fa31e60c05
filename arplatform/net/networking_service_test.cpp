/*
 * Checks the session events and log lines of devices that share one in-process hub. A recorder
 * turns each event into a line of text, so a test can compare both the content and the order of
 * what a device saw. The fixture gives two devices with their own logs, and tests add a third or a
 * separate hub where needed. The usual course is to act, pump a frame, then take and compare the
 * lines; taking them empties the recorder, so each comparison covers only what came since the last
 * one.
 */
#include "arplatform/net/networking_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "arplatform/net/test_support.h"
#include "arplatform/net/text_util.h"

using namespace arplatform::net;
using arplatform::net::testing::LogCapture;
using arplatform::net::testing::PumpFrames;

namespace {

// Writes every event of one session object as a line.
struct Recorder {
  // The handlers capture this recorder and the session by reference, so both have to stay in place
  // while the subscriptions live.
  explicit Recorder(NetworkingSession& s) {
    subs.Add(s.Connected().Subscribe([this, &s](const ConnectedArgs& a) {
      lines.push_back(std::string("connected ") + (a.self == a.host ? "host" : "peer"));
      // Holds the event arguments against the session's own state, which must already be updated
      // when Connected is raised.
      EXPECT_EQ(a.self, s.Self());
      EXPECT_EQ(a.host, s.Host());
    }));
    subs.Add(
        s.ConnectionFailed().Subscribe([this](uint32_t code) { lines.push_back("failed " + std::to_string(code)); }));
    subs.Add(s.Disconnected().Subscribe([this] { lines.push_back("disconnected"); }));
    subs.Add(s.Deinitialized().Subscribe([this] { lines.push_back("deinitialized"); }));
    subs.Add(s.PeerAdded().Subscribe([this](const Peer& p) { lines.push_back("added " + p.ToString()); }));
    subs.Add(s.PeerRemoved().Subscribe([this](const Peer& p) { lines.push_back("removed " + p.ToString()); }));
    subs.Add(s.PeerDataReceived().Subscribe([this](const PeerDataReceivedArgs& a) {
      lines.push_back("data " + std::to_string(a.tag) + " " + ChannelName(a.channel) + " " +
                      std::string(a.data.begin(), a.data.end()) + " from " + a.peer.ToString());
    }));
    subs.Add(s.PersistentKeyValueUpdated().Subscribe(
        [this](const KeyValueUpdatedArgs& a) { lines.push_back("kv " + a.key + " " + ToHex(a.value)); }));
    subs.Add(s.PlatformDataReceived().Subscribe(
        [this](const PeerDataReceivedArgs& a) { lines.push_back("platform " + std::to_string(a.tag)); }));
  }
  // Returns the lines and leaves an empty list, so events checked once do not turn up in the next
  // comparison.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
  std::vector<std::string> lines;
  engine::SubscriptionSet subs;
};

using Lines = std::vector<std::string>;

// Turns text into the byte vector that the send and identifier functions work with.
std::vector<uint8_t> B(std::string_view s) { return {s.begin(), s.end()}; }

// Members are built in declaration order and destroyed in reverse: the logs and the hub exist
// before the services that use them, and the recorders go first, while their sessions are still
// there.
class TwoDevices : public ::testing::Test {
 protected:
  // Joins a before b, which makes a the host, and drops the lines of the join so that tests start
  // with empty recorders.
  void JoinBoth(std::string_view id = "ABCDEF") {
    sa->Join(id);
    sb->Join(id);
    PumpFrames({&a, &b}, 1);
    ASSERT_TRUE(sa->IsConnected() && sb->IsConnected());
    ra.Take();
    rb.Take();
  }
  void Pump(int frames = 1) { PumpFrames({&a, &b}, frames); }

  engine::Log logA, logB;
  LogCapture capturedA{logA}, capturedB{logB};
  std::shared_ptr<NetworkHub> hub = NetworkHub::Create();
  NetworkingService a{hub, &logA}, b{hub, &logB};
  std::shared_ptr<NetworkingSession> sa = a.Create(), sb = b.Create();
  Recorder ra{*sa}, rb{*sb};
};

}  // namespace

TEST(Peer, PrintableFormAndShortForm) {
  Peer p{*engine::Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e")};
  EXPECT_EQ(p.ToString(), "Peer: 0f8fad5b-d9cb-469f-a165-70867728950e");
  // The number limits the characters of the id, not of the whole text; a limit beyond the id's
  // length, such as 99, prints all of it.
  EXPECT_EQ(p.ToString(6), "Peer: 0f8fad");
  EXPECT_EQ(p.ToString(0), "Peer: ");
  EXPECT_EQ(p.ToString(99), p.ToString());
  EXPECT_STREQ(ChannelName(Channel::UnreliableUnordered), "UnreliableUnordered");
  EXPECT_EQ(ParseChannel("ReliableOrdered"), Channel::ReliableOrdered);
}

TEST_F(TwoDevices, FirstToJoinHostsAndBothSeeEachOtherOnTheNextPump) {
  sa->Join("ABCDEF");
  sb->Join("ABCDEF");
  EXPECT_TRUE(ra.lines.empty() && rb.lines.empty()) << "nothing is raised outside Pump";
  EXPECT_FALSE(sa->IsConnected());
  // One frame is enough because both joins were submitted before it.
  Pump();
  EXPECT_TRUE(sa->IsHost());
  EXPECT_FALSE(sb->IsHost());
  EXPECT_EQ(sb->Host(), sa->Self());
  EXPECT_EQ(sa->OtherPeers(), std::vector<Peer>{sb->Self()});
  EXPECT_EQ(sb->OtherPeers(), std::vector<Peer>{sa->Self()});
  // Connected comes before PeerAdded, also for a peer that was already in the session.
  EXPECT_EQ(ra.Take(), (Lines{"connected host", "added " + sb->Self().ToString()}));
  EXPECT_EQ(rb.Take(), (Lines{"connected peer", "added " + sa->Self().ToString()}));
  EXPECT_EQ(sb->SessionIdentifier(), B("ABCDEF"));
  EXPECT_EQ(a.ArBackendVersion(), "TORV in-process hub (protocol 1)");
}

TEST_F(TwoDevices, CreatedNotificationTellsLateSubscribersOfExistingSessionsOnce) {
  std::vector<NetworkingSession*> early, late;
  auto s1 =
      a.SubscribeNetworkingCreated([&](const std::shared_ptr<NetworkingSession>& s) { early.push_back(s.get()); });
  EXPECT_TRUE(early.empty()) << "sa is announced by the first Pump";
  a.Pump();
  EXPECT_EQ(early, std::vector<NetworkingSession*>{sa.get()});
  // The second session is still waiting in a's queue when the late subscriber arrives, so that
  // subscriber hears of it from the next Pump and not twice.
  auto second = a.Create();
  auto s2 = a.SubscribeNetworkingCreated([&](const std::shared_ptr<NetworkingSession>& s) { late.push_back(s.get()); });
  EXPECT_EQ(late, std::vector<NetworkingSession*>{sa.get()}) << "told at once of the announced one only";
  a.Pump();
  EXPECT_EQ(early, (std::vector<NetworkingSession*>{sa.get(), second.get()}));
  EXPECT_EQ(late, (std::vector<NetworkingSession*>{sa.get(), second.get()}));
  second->Release();
  a.Pump();
  std::vector<NetworkingSession*> after;
  auto s3 =
      a.SubscribeNetworkingCreated([&](const std::shared_ptr<NetworkingSession>& s) { after.push_back(s.get()); });
  EXPECT_EQ(after, std::vector<NetworkingSession*>{sa.get()}) << "released sessions are not reported";
}

TEST_F(TwoDevices, DebugMessageArrivesOnAllFourChannelsAndNotAtTheSender) {
  JoinBoth();
  const auto text = B("0f8fad5b");
  // Sends in the numeric order of the channels, which is the order of the expected lines below.
  for (int c = 0; c < kChannelCount; ++c) sb->BroadcastData(4, text, static_cast<Channel>(c));
  Pump();
  const std::string from = " from " + sb->Self().ToString();
  EXPECT_EQ(ra.Take(), (Lines{"data 4 UnreliableUnordered 0f8fad5b" + from, "data 4 UnreliableOrdered 0f8fad5b" + from,
                              "data 4 ReliableUnordered 0f8fad5b" + from, "data 4 ReliableOrdered 0f8fad5b" + from}));
  EXPECT_TRUE(rb.Take().empty());
}

TEST_F(TwoDevices, AddressedSendsReachTheNamedPeersAndTheSenderWhenAsked) {
  JoinBoth();
  NetworkingService c(hub);
  auto sc = c.Create();
  Recorder rc(*sc);
  sc->Join("ABCDEF");
  PumpFrames({&a, &b, &c}, 1);
  // Drops the lines caused by c joining, so that only the three sends are compared.
  ra.Take(), rb.Take(), rc.Take();
  const Peer only[] = {sb->Self()};
  // The sender is not among the recipients; it gets its copy through the last argument,
  // sendToSelf.
  sa->SendDataToPeers(3, B("x"), only, Channel::ReliableUnordered, true);
  sa->SendDataToPeer(5, B("y"), sc->Self(), Channel::ReliableOrdered);
  // An empty peer list makes platform data a broadcast. It arrives through PlatformDataReceived,
  // not PeerDataReceived, and the sender gets no copy.
  sa->SendPlatformData(9, B("pose"), {}, Channel::UnreliableUnordered);
  PumpFrames({&a, &b, &c}, 1);
  const std::string from = " from " + sa->Self().ToString();
  EXPECT_EQ(ra.Take(), (Lines{"data 3 ReliableUnordered x" + from}));
  EXPECT_EQ(rb.Take(), (Lines{"data 3 ReliableUnordered x" + from, "platform 9"}));
  EXPECT_EQ(rc.Take(), (Lines{"data 5 ReliableOrdered y" + from, "platform 9"}));
}

TEST_F(TwoDevices, StoredColorReachesBothDevicesAndLaterJoiners) {
  JoinBoth();
  const std::vector<uint8_t> red = {0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0};
  sa->StorePersistentKeyValue("Color", red);
  Pump();
  // The 16 bytes as 32 hex digits without separators, split here into four groups of eight.
  const std::string line =
      "kv Color 3f800000"
      "00000000"
      "00000000"
      "3f800000";
  // The device that stored the value gets the update as well, by way of the backend.
  EXPECT_EQ(ra.Take(), Lines{line});
  EXPECT_EQ(rb.Take(), Lines{line});
  NetworkingService c(hub);
  auto sc = c.Create();
  Recorder rc(*sc);
  sc->Join("ABCDEF");
  c.Pump();
  // A late joiner is brought up to date in one pump: first the connection, then the peers, then
  // the stored value.
  EXPECT_EQ(rc.Take(),
            (Lines{"connected peer", "added " + sa->Self().ToString(), "added " + sb->Self().ToString(), line}));
}

TEST_F(TwoDevices, LeavingRejoiningAndTheHostLeaving) {
  JoinBoth();
  // Copied before the leave, because leaving clears the session's own peer at once.
  const Peer oldB = sb->Self();
  sb->Leave();
  // The state changes inside Leave, while the Disconnected event waits for the next Pump.
  EXPECT_FALSE(sb->IsConnected());
  Pump();
  EXPECT_EQ(rb.Take(), Lines{"disconnected"});
  EXPECT_EQ(ra.Take(), Lines{"removed " + oldB.ToString()});
  sb->Join("ABCDEF");
  Pump();
  EXPECT_EQ(rb.Take(), (Lines{"connected peer", "added " + sa->Self().ToString()}));
  ra.Take();
  sa->Leave();  // the host
  Pump();
  EXPECT_EQ(ra.Take(), Lines{"disconnected"});
  // A leaving host ends the membership of the others too: b gets a disconnect and no removal line
  // for a.
  EXPECT_EQ(rb.Take(), Lines{"disconnected"});
  EXPECT_TRUE(sb->OtherPeers().empty());
  EXPECT_TRUE(capturedB.Contains("Networking: disconnected from session \"ABCDEF\": the host left"));
  sb->Join("ABCDEF");
  Pump();
  EXPECT_TRUE(sb->IsHost()) << "the next to join hosts a fresh membership";
}

TEST_F(TwoDevices, ReleaseDeinitializesOnceAndLeavesTheObjectInert) {
  JoinBoth();
  const Peer oldB = sb->Self();
  sb->Release();
  EXPECT_TRUE(sb->IsReleased());
  Pump();
  // Release leaves the session first, so the disconnect is queued ahead of the deinitialization.
  EXPECT_EQ(rb.Take(), (Lines{"disconnected", "deinitialized"}));
  EXPECT_EQ(ra.Take(), Lines{"removed " + oldB.ToString()});
  sb->Join("ABCDEF");
  sb->BroadcastData(1, B("z"), Channel::ReliableOrdered);
  // The session has already let go of its service, so a second Release returns early and no second
  // deinitialized line can follow.
  sb->Release();
  Pump(3);
  EXPECT_TRUE(rb.Take().empty());
  EXPECT_TRUE(ra.Take().empty());
  EXPECT_TRUE(capturedB.Contains("Networking: Join ignored: the networking object has been released"));
}

TEST_F(TwoDevices, RefusedJoinsRaiseConnectionFailedWithTheirCode) {
  // An empty identifier and one of 300 bytes are both refused with code 5. The refusal comes back
  // as an event in the next Pump, not as a result of Join.
  sa->Join("");
  sb->Join(std::string(300, 'x'));
  Pump();
  EXPECT_EQ(ra.Take(), Lines{"failed 5"});
  EXPECT_EQ(rb.Take(), Lines{"failed 5"});
  EXPECT_TRUE(capturedA.Contains("Networking: could not join session \"\": invalid session identifier (error 5)"));
  // A refused session returns to its initial state, so the same object can join again.
  sa->Join("ok");
  // The repeated Join is logged and submits nothing, which is why a single connected line follows.
  sa->Join("ok");  // while joining
  EXPECT_TRUE(capturedA.Contains("Networking: Join ignored: already joining or connected to session \"ok\""));
  Pump();
  EXPECT_EQ(ra.Take(), Lines{"connected host"});
}

TEST_F(TwoDevices, SendingWhileNotConnectedSendsNothing) {
  // Both calls return early while the session is not connected; nothing is kept for sending after
  // the join.
  sa->BroadcastData(4, B("early"), Channel::ReliableOrdered);
  sa->StorePersistentKeyValue("Color", B("x"));
  JoinBoth();
  Pump(2);
  EXPECT_TRUE(ra.Take().empty());
  EXPECT_TRUE(rb.Take().empty());
}

TEST_F(TwoDevices, AThrowingHandlerIsLoggedAndLaterEventsStillArrive) {
  JoinBoth();
  // The exception leaves the handler inside Pump, which logs it and goes on with the next queued
  // item, here the data message.
  auto thrower = sb->PersistentKeyValueUpdated().Subscribe(
      [](const KeyValueUpdatedArgs&) { throw std::invalid_argument("Received an update for a key other than Color"); });
  sa->StorePersistentKeyValue("Size", B("1"));
  sa->BroadcastData(2, B("after"), Channel::ReliableOrdered);
  Pump();
  EXPECT_TRUE(capturedB.Contains("Received an update for a key other than Color"));
  // Looks at the last line only, so the result does not depend on whether the recorder noted the
  // update before the exception.
  EXPECT_EQ(rb.Take().back(), "data 2 ReliableOrdered after from " + sa->Self().ToString());
}

TEST_F(TwoDevices, SeparateHubsAndDestroyedServicesKeepDevicesApart) {
  auto otherHub = NetworkHub::Create();
  NetworkingService elsewhere(otherHub);
  auto se = elsewhere.Create();
  sa->Join("ABCDEF");
  se->Join("ABCDEF");
  PumpFrames({&a, &elsewhere}, 1);
  EXPECT_TRUE(sa->IsHost());
  EXPECT_TRUE(se->IsHost()) << "a session on another hub is another session";

  // Declared outside the block so that the session object outlives its service.
  std::shared_ptr<NetworkingSession> kept;
  {
    NetworkingService gone(hub);
    kept = gone.Create();
    kept->Join("ABCDEF");
    gone.Pump();
    ASSERT_TRUE(kept->IsConnected());
    // Lets a see the third device arrive and drops that line, leaving just the departure to be
    // counted.
    a.Pump();
    ra.Take();
  }
  a.Pump();
  EXPECT_EQ(ra.Take().size(), 1u) << "the others see the device go";
  // The service's destructor marks its sessions as released, though nobody called Release on this
  // one.
  EXPECT_TRUE(kept->IsReleased());
  kept->Join("ABCDEF");  // inert, and safe
  kept->Leave();
}

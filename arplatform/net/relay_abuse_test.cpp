// The relay under abuse on loopback: floods of idle connections and forged connect datagrams
// from one address, members and joiners that never read, and a flood of bad frames. Each time a
// legitimate client on another address still gets in and is served.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include "arplatform/net/lossy_link.h"
#include "arplatform/net/networking_service.h"
#include "arplatform/net/raw_relay_client.h"
#include "arplatform/net/relay.h"
#include "arplatform/net/relay_fixture.h"
#include "arplatform/net/test_support.h"

using namespace arplatform::net;
using arplatform::net::testing::ForgedConnect;
using arplatform::net::testing::PumpFrames;
using arplatform::net::testing::PumpUntil;
using arplatform::net::testing::RawClient;

namespace {

// Copies the characters alone, with no terminating zero, so a session name or value has just the
// bytes of the literal.
std::vector<uint8_t> B(std::string_view s) { return {s.begin(), s.end()}; }

// Adds two helpers to the shared fixture. Both use ASSERT_TRUE, which on failure returns from the
// helper only: the calling test goes on to its next statement, so clean-up written after the call
// still runs.
class RelayAbuse : public arplatform::net::testing::RelayFixture {
 protected:
  // A legitimate device joins, stores a value and hears the acknowledgement.
  void ExpectServed(const std::string& session) {
    RelayClientOptions options = Client();
    options.connectTimeoutMs = 5000;  // the default: a loaded machine may take more than the fixture's second
    NetworkingService device(options);
    auto s = device.Create();
    bool acknowledged = false;
    // Subscribed before the join, so that no update can arrive unheard. The device that stores a
    // value is itself told of the update, and that is the acknowledgement the helper waits for.
    auto kv = s->PersistentKeyValueUpdated().Subscribe([&](const KeyValueUpdatedArgs&) { acknowledged = true; });
    s->Join(session);
    ASSERT_TRUE(PumpUntil({&device}, [&] { return s->IsConnected(); })) << "the legitimate client got no session";
    s->StorePersistentKeyValue("k", B("v"));
    EXPECT_TRUE(PumpUntil({&device}, [&] { return acknowledged; }));
  }
  // A host joins `session` and stores `count` values of 64 KiB, waiting for each acknowledgement.
  void StoreValues(NetworkingService& device, const std::shared_ptr<NetworkingSession>& s, const std::string& session,
                   int count) {
    int acknowledged = 0;
    auto kv = s->PersistentKeyValueUpdated().Subscribe([&](const KeyValueUpdatedArgs&) { ++acknowledged; });
    s->Join(session);
    ASSERT_TRUE(PumpUntil({&device}, [&] { return s->IsConnected(); }));
    // One value is in flight at a time. The wait asks for exactly i + 1 updates, so the session
    // must start empty and have no other writer: an extra update would take the count past the
    // awaited number.
    for (int i = 0; i < count; ++i) {
      // Value i is 65536 bytes, each equal to i, under the key "key" plus i. The test that checks
      // the order of a joiner's download relies on these names and on their rising order.
      s->StorePersistentKeyValue("key" + std::to_string(i), Bytes(64 * 1024, static_cast<uint8_t>(i)));
      ASSERT_TRUE(PumpUntil({&device}, [&] { return acknowledged == i + 1; }));
    }
  }
};

}  // namespace

TEST_F(RelayAbuse, IdleConnectionsFromOneAddressAreCappedAndDroppedWhileOthersGetIn) {
  RelayOptions options;
  // With 24 slots the default cap on unsettled connections is 12 and the reserve is 2. The 8 idle
  // connections and the newcomer make 9 unsettled and leave 15 slots free, so nobody is dropped
  // for room and the idle ones stay until the join timeout.
  options.maxConnections = 24;
  options.maxConnectionsPerAddress = 8;
  // Longer than the 500 ms spent counting connections below, so that one admitted early is not
  // timed out before it is counted.
  options.joinTimeoutMs = 1500;
  Start(options);
  // One machine (127.0.0.2) opens 30 connections and joins nothing.
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 30; ++i)
    idle.push_back(std::make_unique<RawClient>(relay->Port(), kProtocolVersion, "127.0.0.2"));
  std::vector<bool> up(idle.size());
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
       std::chrono::steady_clock::now() < deadline;) {
    // Gives the clients a turn of 1 ms each, so a sweep over all 30 takes about 30 ms and many
    // sweeps fit in the 500 ms. One that is up is not asked again.
    for (size_t i = 0; i < idle.size(); ++i)
      if (!up[i]) up[i] = idle[i]->WaitFor(ENET_EVENT_TYPE_CONNECT, nullptr, std::chrono::milliseconds(1));
  }
  EXPECT_EQ(std::count(up.begin(), up.end(), true), 8) << "the per-address cap";
  ExpectServed("ROOM");
  // Past the join timeout the idle ones are told why and let go.
  uint32_t reason = 0;
  int told = 0;
  for (size_t i = 0; i < idle.size(); ++i) {
    // The test of up[i] comes first, so the 22 refused clients do not cost a wait of 3 seconds
    // each. The reason is compared only after a disconnect has filled it in.
    if (up[i] && idle[i]->WaitFor(ENET_EVENT_TYPE_DISCONNECT, &reason, std::chrono::milliseconds(3000)) &&
        reason == static_cast<uint32_t>(ErrorCode::JoinTimeout))
      ++told;
  }
  EXPECT_EQ(told, 8);
  EXPECT_GE(relay->Stats().idleEvicted, 8u);
  EXPECT_TRUE(relayLog->Contains("joined no session within 1500 ms"));
}

TEST_F(RelayAbuse, ForgedConnectDatagramsFromOneSocketKeepNobodyOut) {
  RelayOptions options;
  options.maxConnections = 24;
  options.maxConnectionsPerAddress = 8;
  Start(options);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  // The port stays zero from the initialisation, so bind picks a free one. All forged datagrams
  // then share one source address, where half-open handshakes count too: at most 8 of the 24 slots
  // can go to them.
  inet_pton(AF_INET, "127.0.0.3", &from.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  to.sin_port = htons(relay->Port());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  // The fixed seed makes every run send the same sequence of numbers to ForgedConnect.
  std::mt19937 random(5);
  auto flood = [&] {
    for (int i = 0; i < 500; ++i) {
      const auto datagram = ForgedConnect(random());
      sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
  };
  flood();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The pause lets the relay take in the first burst, so the second one meets an address that
  // already has handshakes in progress.
  flood();
  ExpectServed("ROOM");
  close(fd);
}

TEST_F(RelayAbuse, AMemberThatNeverReadsIsDroppedAtTheQueueBoundAndOthersKeepUp) {
  RelayOptions options;
  // At 32 KiB a broadcast, the silent member's queue reaches this 1 MiB after about 32 of the 160
  // messages.
  options.maxQueuedBytes = 1 << 20;
  Start(options);
  NetworkingService sender(Client()), reader(Client());
  auto ss = sender.Create(), sr = reader.Create();
  ss->Join("ROOM");
  ASSERT_TRUE(PumpUntil({&sender}, [&] { return ss->IsConnected(); }));
  sr->Join("ROOM");
  RawClient silent(relay->Port());
  ASSERT_TRUE(silent.WaitFor(ENET_EVENT_TYPE_CONNECT));
  silent.Send(JoinRequest{1, 0, B("ROOM"), {}});
  ASSERT_TRUE(silent.Next<Joined>());
  // The sender must see both other members before it broadcasts, or the reader could miss early
  // messages and never count to 160.
  ASSERT_TRUE(PumpUntil({&sender, &reader}, [&] { return ss->OtherPeers().size() == 2 && sr->IsConnected(); }));
  // From here on the silent member reads nothing and acknowledges nothing.
  bool silentGone = false;
  auto removed = sr->PeerRemoved().Subscribe([&](const Peer&) { silentGone = true; });
  int received = 0;
  auto got = sr->PeerDataReceived().Subscribe([&](const PeerDataReceivedArgs&) { ++received; });
  const Bytes payload(32 * 1024, 0x5a);
  // In step with the reader, so that only the silent member's queue grows (also on a slow machine).
  for (int i = 0; i < 160; ++i) {  // 5 MiB in all
    ss->BroadcastData(1, payload, Channel::ReliableOrdered);
    // At most 8 messages, 256 KiB, are outstanding for the reader at a time, a quarter of its
    // bound, so it cannot be taken for a slow receiver.
    if (i % 8 == 7) {
      ASSERT_TRUE(PumpUntil({&sender, &reader}, [&] { return received >= i + 1; }));
    }
  }
  EXPECT_TRUE(PumpUntil({&sender, &reader}, [&] { return received == 160 && silentGone; }));
  const RelayStats stats = relay->Stats();
  EXPECT_EQ(stats.slowEvicted, 1u);
  // Allows 64 KiB above the bound: 1048576 + 65536 = 1114112 bytes.
  EXPECT_LE(stats.peakQueuedBytes, (1u << 20) + 64 * 1024);
  EXPECT_TRUE(relayLog->Contains("bytes were queued for it"));
}

TEST_F(RelayAbuse, AFloodOfBadFramesCostsAFewLogLinesAndACount) {
  RelayOptions options;
  options.logLimits = {.linesPerKind = 5, .window = std::chrono::milliseconds(300)};
  Start(options);
  RawClient raw(relay->Port());
  ASSERT_TRUE(raw.WaitFor(ENET_EVENT_TYPE_CONNECT));
  // Holding a membership keeps the join timeout from ending the connection in the middle of the
  // flood.
  raw.Send(JoinRequest{1, 0, B("ROOM"), {}});
  ASSERT_TRUE(raw.Next<Joined>());
  // Taken after the join, so that the difference below counts only what the flood caused.
  const size_t before = relayLog->Lines().size();
  for (int i = 0; i < 3000; ++i) raw.Send(std::vector<uint8_t>{1, 0x55});
  // ENet moves packets only while its host is serviced, so the client keeps waiting for events to
  // push its frames out. The loop ends at 3000 refusals or after about 15 seconds (3000 turns of 5
  // ms).
  for (int i = 0; i < 3000 && relay->Stats().refused < 3000; ++i)
    raw.WaitFor(ENET_EVENT_TYPE_NONE, nullptr, std::chrono::milliseconds(5));
  EXPECT_EQ(relay->Stats().refused, 3000u) << "every frame is still answered";
  // Waited for before the lines are counted, so that the summary itself is part of the total.
  EXPECT_TRUE(relayLog->WaitFor("more lines like \"Relay: refused a request (malformed frame)\" were left out"));
  EXPECT_LT(relayLog->Lines().size() - before, 60u);
}

TEST_F(RelayAbuse, MembersThatNeverReadAreDroppedWhenAllQueuesPassTheRelaysBudget) {
  RelayOptions options;
  // The three silent queues grow together and pass 2 MiB at about 22 messages each (3 * 22 * 32
  // KiB = 2112 KiB). Once one is dropped, the other two pass it at about 33, and the last alone at
  // about 65. The 160 messages are therefore enough to remove all three.
  options.maxTotalQueuedBytes = 2 << 20;  // each member alone stays below its own 16 MiB
  Start(options);
  NetworkingService sender(Client()), reader(Client());
  auto ss = sender.Create(), sr = reader.Create();
  ss->Join("ROOM");
  ASSERT_TRUE(PumpUntil({&sender}, [&] { return ss->IsConnected(); }));
  sr->Join("ROOM");
  std::vector<std::unique_ptr<RawClient>> silent;
  for (uint32_t i = 0; i < 3; ++i) {
    silent.push_back(std::make_unique<RawClient>(relay->Port()));
    ASSERT_TRUE(silent.back()->WaitFor(ENET_EVENT_TYPE_CONNECT));
    silent.back()->Send(JoinRequest{1, 0, B("ROOM"), {}});
    ASSERT_TRUE(silent.back()->Next<Joined>());
  }
  ASSERT_TRUE(PumpUntil({&sender, &reader}, [&] { return ss->OtherPeers().size() == 4 && sr->IsConnected(); }));
  int received = 0, removed = 0;
  auto got = sr->PeerDataReceived().Subscribe([&](const PeerDataReceivedArgs&) { ++received; });
  auto gone = sr->PeerRemoved().Subscribe([&](const Peer&) { ++removed; });
  const Bytes payload(32 * 1024, 0x5a);
  for (int i = 0; i < 160; ++i) {  // 5 MiB to each member
    ss->BroadcastData(1, payload, Channel::ReliableOrdered);
    // Keeps the reader's queue to 8 messages at most, so it is not the longest one when the budget
    // is passed and a silent member goes instead.
    if (i % 8 == 7) {
      ASSERT_TRUE(PumpUntil({&sender, &reader}, [&] { return received >= i + 1; }));
    }
  }
  EXPECT_TRUE(PumpUntil({&sender, &reader}, [&] { return received == 160 && removed == 3; }));
  EXPECT_TRUE(sr->IsConnected());
  EXPECT_EQ(relay->Stats().slowEvicted, 3u);
  EXPECT_TRUE(relayLog->Contains("bytes was the longest when all queues passed 2097152 bytes"));
}

TEST_F(RelayAbuse, AMemberThatNeverReadsIsDroppedAtTheFrameBoundToo) {
  RelayOptions options;
  options.maxQueuedFrames = 300;  // small frames: far below the byte bound
  Start(options);
  NetworkingService sender(Client());
  auto ss = sender.Create();
  ss->Join("ROOM");
  ASSERT_TRUE(PumpUntil({&sender}, [&] { return ss->IsConnected(); }));
  RawClient silent(relay->Port());
  ASSERT_TRUE(silent.WaitFor(ENET_EVENT_TYPE_CONNECT));
  silent.Send(JoinRequest{1, 0, B("ROOM"), {}});
  ASSERT_TRUE(silent.Next<Joined>());
  bool gone = false;
  auto removed = ss->PeerRemoved().Subscribe([&](const Peer&) { gone = true; });
  // The 400 messages carry only 6400 bytes of payload, so the frame bound of 300 is what is
  // reached, with 100 to spare. The loop stops as soon as the removal is heard, and the wait after
  // it covers a notice that comes later.
  for (int i = 0; i < 400 && !gone; ++i) {
    ss->BroadcastData(1, Bytes(16, 1), Channel::ReliableOrdered);
    PumpFrames({&sender}, 1);
  }
  EXPECT_TRUE(PumpUntil({&sender}, [&] { return gone; }));
  EXPECT_EQ(relay->Stats().slowEvicted, 1u);
  EXPECT_TRUE(relayLog->Contains("more than 300 frames were queued for it"));
}

TEST_F(RelayAbuse, JoinersThatNeverReadHoldAWindowOfTheStoreNotAllOfIt) {
  Start({});
  NetworkingService host(Client());
  auto sh = host.Create();
  // Copied out whole for the six joiners below, this store would queue 18 MiB.
  StoreValues(host, sh, "STORE", 48);  // 3 MiB
  std::vector<std::unique_ptr<RawClient>> silent;
  for (uint32_t i = 0; i < 6; ++i) {
    silent.push_back(std::make_unique<RawClient>(relay->Port()));
    ASSERT_TRUE(silent.back()->WaitFor(ENET_EVENT_TYPE_CONNECT));
    silent.back()->Send(JoinRequest{1, 0, B("STORE"), {}});
    ASSERT_TRUE(silent.back()->Next<Joined>());
  }
  PumpUntil({&host}, [&] { return sh->OtherPeers().size() == 6; });
  PumpFrames({&host}, 50);
  // Each joiner is sent what ENet's window holds and no more until it reads.
  EXPECT_LE(relay->Stats().peakQueuedBytes, 256u * 1024);
  // Six windows of 256 KiB, 1.5 MiB in all. This figure is what is queued now, while the peak
  // above also covers the time when the host was storing.
  EXPECT_LE(relay->Stats().queuedBytes, 6u * 256 * 1024);
  // One that reads gets the whole store, in first-store order.
  NetworkingService reader(Client());
  auto sr = reader.Create();
  std::vector<std::string> keys;
  auto kv = sr->PersistentKeyValueUpdated().Subscribe([&](const KeyValueUpdatedArgs& a) { keys.push_back(a.key); });
  sr->Join("STORE");
  ASSERT_TRUE(PumpUntil({&host, &reader}, [&] { return keys.size() == 48; }));
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], "key" + std::to_string(i));
}

TEST_F(RelayAbuse, AStoreLargerThanTheQueueBoundReachesAJoinerWhileTheHostBroadcastsOverASlowLink) {
  RelayOptions options;
  // Smaller than the 1.5 MiB store, so the joiner can only be served if the values are read out
  // piece by piece as its window drains.
  options.maxQueuedBytes = 1 << 20;
  Start(options);
  NetworkingService host(Client());
  auto sh = host.Create();
  StoreValues(host, sh, "STORE", 24);  // 1.5 MiB
  arplatform::net::testing::LossyUdpProxy slowLink(relay->Port(), {.lossRate = 0, .delayMs = 50, .jitterMs = 0});
  RelayClientOptions far = Client();
  // Only the joiner goes through the delayed link; the host keeps its direct connection to the
  // relay.
  far.port = slowLink.Port();
  NetworkingService joiner(far);
  auto sj = joiner.Create();
  size_t values = 0;
  int messages = 0;
  bool disconnected = false;
  auto kv = sj->PersistentKeyValueUpdated().Subscribe([&](const KeyValueUpdatedArgs&) { ++values; });
  auto got = sj->PeerDataReceived().Subscribe([&](const PeerDataReceivedArgs&) { ++messages; });
  auto lost = sj->Disconnected().Subscribe([&] { disconnected = true; });
  sj->Join("STORE");
  // The host broadcasts 100 messages a second all the while.
  auto nextSend = std::chrono::steady_clock::now();
  EXPECT_TRUE(PumpUntil(
      {&host, &joiner},
      [&] {
        // The condition is run again on each pump, so it also serves as the sender. Moving
        // nextSend on by a fixed 10 ms, not to the current time, lets later calls make up for a
        // slow pump, one message a call.
        if (std::chrono::steady_clock::now() >= nextSend) {
          sh->BroadcastData(2, Bytes(64, 1), Channel::ReliableOrdered);
          nextSend += std::chrono::milliseconds(10);
        }
        // A disconnect ends the wait at once, and the checks below then report it. Ten messages
        // show that live broadcasts reach the joiner as well as the stored values.
        return disconnected || (values == 24 && messages >= 10);
      },
      std::chrono::seconds(20)));
  EXPECT_FALSE(disconnected);
  EXPECT_EQ(values, 24u);
  EXPECT_EQ(relay->Stats().slowEvicted, 0u);
}

TEST_F(RelayAbuse, AddressesHoldingEverySlotInJunkSessionsMakeRoomForANewcomer) {
  RelayOptions options;
  options.maxConnections = 24;
  options.maxConnectionsPerAddress = 8;
  Start(options);
  // Three machines would take every slot, each joining its connections to a session of its own
  // (past half of the slots the oldest of them already go as the newer ones come).
  std::vector<std::unique_ptr<RawClient>> junk;
  for (int a = 0; a < 3; ++a) {
    const std::string from = "127.0.5." + std::to_string(a + 1);
    for (int i = 0; i < 8; ++i) {
      auto c = std::make_unique<RawClient>(relay->Port(), kProtocolVersion, from.c_str());
      // Waiting for each connection before opening the next makes the order in the vector the
      // order of arrival, which the check on junk.front() needs.
      ASSERT_TRUE(c->WaitFor(ENET_EVENT_TYPE_CONNECT));
      // Members of one session all come from one address, so they stay unsettled although they
      // have joined, and the cap of 12 (half of 24) applies to them.
      c->Send(JoinRequest{1, 0, B("JUNK" + std::to_string(a)), {}});
      junk.push_back(std::move(c));
    }
  }
  ExpectServed("ROOM");
  // Those that went were told why: oldest first, from the addresses that held the most.
  EXPECT_GE(relay->Stats().crowdEvicted, 12u);
  uint32_t reason = 0;
  // When the 13th connection arrives, the first address holds 8 and the second 4, so the first
  // address gives up its oldest, which is this one.
  ASSERT_TRUE(junk.front()->WaitFor(ENET_EVENT_TYPE_DISCONNECT, &reason));
  EXPECT_EQ(reason, static_cast<uint32_t>(ErrorCode::RelayCrowded));
  EXPECT_TRUE(relayLog->Contains("shared no session with another address (the relay ran short of connections)"));
}

TEST_F(RelayAbuse, ForgedConnectDatagramsFromManyAddressesKeepNobodyOut) {
  RelayOptions options;
  options.maxConnections = 24;
  options.maxConnectionsPerAddress = 8;
  Start(options);
  // Four forged sources of eight handshakes each could hold every slot; they keep at it.
  std::vector<int> sockets;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  to.sin_port = htons(relay->Port());
  for (int a = 0; a < 4; ++a) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, ("127.0.6." + std::to_string(a + 1)).c_str(), &from.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockets.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    std::mt19937 random(5);
    // Takes the sockets in turn. The first 65 datagrams go out without a pause, about 16 from each
    // address and so above the cap of 8 for each.
    for (size_t i = 0; !stop; ++i) {
      const auto datagram = ForgedConnect(random());
      sendto(sockets[i % sockets.size()], datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
      if (i > 64) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // then about 100 a second
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ExpectServed("ROOM");
  // The thread must have ended before its sockets are closed, and it must be joined before the
  // test returns, because destroying a running std::thread ends the process.
  stop = true;
  flood.join();
  for (int fd : sockets) close(fd);
  // Handshakes dropped for room are counted here too, so this shows that the flood did press on
  // the slots while the newcomer was served.
  EXPECT_GT(relay->Stats().crowdEvicted, 0u);
}

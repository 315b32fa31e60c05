/*
 * Runs networking services over one in-process hub and checks what each channel delivers when the
 * hub drops, duplicates and holds back messages. A helper connects two devices, sends a numbered
 * stream from one and records, channel by channel, what the other receives; two of the tests judge
 * those recordings. The others call the pumps themselves to pin down when a delivery becomes
 * visible and how a leave is ordered against messages sent before it. Handlers run inside the
 * receiver's Pump, so a test has to pump the receiving device before it looks at its counters.
 */
#include "arplatform/net/network_hub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "arplatform/net/networking_service.h"
#include "arplatform/net/test_support.h"

using namespace arplatform::net;
using arplatform::net::testing::PumpFrames;
using arplatform::net::testing::PumpUntil;

namespace {

using Received = std::map<Channel, std::vector<uint32_t>>;

// Device A sends 0..count-1 on every channel, ten per frame; returns what device B received.
Received SendThroughImpairedHub(const HubImpairments& impairments, uint32_t count = 200) {
  auto hub = NetworkHub::Create();
  hub->SetImpairments(impairments);
  NetworkingService a(hub), b(hub);
  auto sa = a.Create();
  auto sb = b.Create();
  Received got;
  // Rebuilds the number from two bytes, high byte first: 199 travels as {0, 199} and 300 would
  // travel as {1, 44}, read back as 1 * 256 + 44.
  auto sub = sb->PeerDataReceived().Subscribe(
      [&](const PeerDataReceivedArgs& m) { got[m.channel].push_back(uint32_t(m.data[0]) << 8 | m.data[1]); });
  sa->Join("impaired");
  sb->Join("impaired");
  // Sends made before the connection is up are dropped by the session, so starting earlier would
  // cut numbers off the front of every stream.
  EXPECT_TRUE(PumpUntil({&a, &b}, [&] { return sa->IsConnected() && sb->IsConnected(); }));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t payload[2] = {uint8_t(i >> 8), uint8_t(i)};
    for (int c = 0; c < kChannelCount; ++c) sa->BroadcastData(1, payload, static_cast<Channel>(c));
    if (i % 10 == 9) PumpFrames({&a, &b}, 1);
  }
  // Drains what the hub still holds back: with maxDelayFrames = 3 this pumps 5 more frames.
  PumpFrames({&a, &b}, impairments.maxDelayFrames + 2);
  return got;
}

// Equal neighbours count as sorted, so {1, 1, 2} passes: a duplicate alone is not reordering.
bool InOrder(const std::vector<uint32_t>& v) { return std::is_sorted(v.begin(), v.end()); }

}  // namespace

TEST(NetworkHub, ChannelsKeepTheirPromisesUnderLossDuplicationAndReordering) {
  const HubImpairments impairments{
      .seed = 7, .lossRate = 0.2, .duplicateRate = 0.2, .reorderRate = 0.3, .maxDelayFrames = 3};
  Received got = SendThroughImpairedHub(impairments);
  std::vector<uint32_t> all(200);
  for (uint32_t i = 0; i < 200; ++i) all[i] = i;

  EXPECT_EQ(got[Channel::ReliableOrdered], all);

  auto reliableUnordered = got[Channel::ReliableUnordered];
  EXPECT_FALSE(InOrder(reliableUnordered)) << "hold-back should have reordered some";
  std::sort(reliableUnordered.begin(), reliableUnordered.end());
  EXPECT_EQ(reliableUnordered, all);  // each exactly once

  const auto& ordered = got[Channel::UnreliableOrdered];
  // The bounds are loose on purpose of the random rates: a loss rate of 0.2 alone takes about 40
  // of 200, and late messages are discarded on top of that.
  EXPECT_LT(ordered.size(), 200u);
  EXPECT_GT(ordered.size(), 100u);
  // Finds a neighbour pair whose first number is not below its second, so both 5, 5 and 5, 4 would
  // fail.
  EXPECT_TRUE(std::adjacent_find(ordered.begin(), ordered.end(), std::greater_equal<>()) == ordered.end())
      << "strictly increasing: no stale message, no duplicate";

  auto unordered = got[Channel::UnreliableUnordered];
  EXPECT_FALSE(InOrder(unordered));
  std::sort(unordered.begin(), unordered.end());
  // Sorting brings copies of a number together, which lets one pass find duplicates; they are then
  // removed so that the size counts distinct numbers.
  EXPECT_NE(std::adjacent_find(unordered.begin(), unordered.end()), unordered.end()) << "duplicates expected";
  unordered.erase(std::unique(unordered.begin(), unordered.end()), unordered.end());
  EXPECT_LT(unordered.size(), 200u) << "losses expected";
}

TEST(NetworkHub, SameSeedGivesTheSameDeliveries) {
  const HubImpairments impairments{
      .seed = 99, .lossRate = 0.3, .duplicateRate = 0.1, .reorderRate = 0.5, .maxDelayFrames = 2};
  // Each call builds a fresh hub, so the comparison covers channel, content and order of two
  // independent runs.
  EXPECT_EQ(SendThroughImpairedHub(impairments, 60), SendThroughImpairedHub(impairments, 60));
  const Received perfect = SendThroughImpairedHub(HubImpairments{}, 60);
  for (int c = 0; c < kChannelCount; ++c) EXPECT_EQ(perfect.at(static_cast<Channel>(c)).size(), 60u);
}

TEST(NetworkHub, DeliveryWaitsForTheReceiversNextPump) {
  auto hub = NetworkHub::Create();
  NetworkingService a(hub), b(hub);
  auto sa = a.Create();
  auto sb = b.Create();
  sa->Join("S");
  sb->Join("S");
  PumpFrames({&a, &b}, 1);
  ASSERT_TRUE(sa->IsConnected() && sb->IsConnected());
  int received = 0;
  auto sub = sb->PeerDataReceived().Subscribe([&](const PeerDataReceivedArgs&) { ++received; });
  const uint8_t byte = 1;
  sa->BroadcastData(1, std::span(&byte, 1), Channel::ReliableOrdered);
  // Pumping the sender does not run the receiver's handlers; the count moves only when b pumps.
  a.Pump();
  EXPECT_EQ(received, 0);
  b.Pump();
  EXPECT_EQ(received, 1);
}

TEST(NetworkHub, ALeaveNeverOvertakesTheLeaversHeldBackReliableMessages) {
  // With every ReliableUnordered message held back, a leave once reached the others first and
  // the messages behind it were dropped.
  for (bool hostLeaves : {true, false}) {
    auto hub = NetworkHub::Create();
    hub->SetImpairments({.seed = 3, .reorderRate = 1.0, .maxDelayFrames = 3});
    NetworkingService host(hub), guest(hub), third(hub);
    auto sh = host.Create(), sg = guest.Create(), st = third.Create();
    sh->Join("leave");
    sg->Join("leave");
    st->Join("leave");
    ASSERT_TRUE(PumpUntil({&host, &guest, &third},
                          [&] { return sh->IsConnected() && sg->IsConnected() && st->IsConnected(); }));
    // The two cases end differently for the receiver: a leaving host closes the session and raises
    // Disconnected, a leaving member raises PeerRemoved.
    auto& sender = hostLeaves ? sh : sg;
    auto& receiver = hostLeaves ? sg : st;
    // Starting at -1 tells an end event that never came from one that came before any data, which
    // would give 0.
    int received = 0, receivedAtEnd = -1;
    auto data = receiver->PeerDataReceived().Subscribe([&](const PeerDataReceivedArgs&) { ++received; });
    auto gone = hostLeaves ? receiver->Disconnected().Subscribe([&] { receivedAtEnd = received; })
                           : receiver->PeerRemoved().Subscribe([&](const Peer&) { receivedAtEnd = received; });
    for (int i = 0; i < 100; ++i) {
      const uint8_t byte = static_cast<uint8_t>(i);
      sender->BroadcastData(1, std::span(&byte, 1), Channel::ReliableUnordered);
    }
    sender->Leave();
    PumpFrames({&host, &guest, &third}, 6);
    // The first check proves that all 100 messages came before the end event, the second that none
    // was added or lost afterwards.
    EXPECT_EQ(receivedAtEnd, 100) << (hostLeaves ? "host" : "member") << " left";
    EXPECT_EQ(received, 100);
  }
}

/*
 * Drives two or three replication sessions in one process over a shared NetworkHub and checks
 * roles, fields, streams and transforms from both ends. A Device has to join and connect before
 * Start builds its replication parts, which the fixture's Add takes care of. Nothing moves between
 * devices until Frames runs, so a test claims roles or sets values, advances some frames and
 * compares what each side holds. Items on different devices pair up by the identifier they share
 * within the group. Some tests send encoded records straight through the networking session to
 * exercise the receiving side's checks.
 */
#include "arplatform/net/replication_session.h"

#include <gtest/gtest.h>

#include "arplatform/net/network_hub.h"
#include "arplatform/net/replication_authority.h"
#include "arplatform/net/replication_field.h"
#include "arplatform/net/replication_stream.h"
#include "arplatform/net/replication_transform.h"
#include "arplatform/net/test_support.h"
#include "engine/scene/application.h"

using namespace arplatform::net;
using arplatform::net::testing::LogCapture;
using engine::Vector3;

namespace {

constexpr uint32_t kTag = 19244;
constexpr uint64_t kGroup = 4321;

// One device: its networking service and session, joined to "PONG", with a replication session
// and the game's group once connected.
struct Device {
  explicit Device(std::shared_ptr<NetworkHub> hub) : service(std::move(hub), &log), networking(service.Create()) {}
  // Kept apart from the constructor because Add has to join and pump a frame first. The group must
  // exist before the authority replicator that refers to it.
  void Start() {
    replication = std::make_unique<ReplicationSession>(networking, kTag, &log);
    group = &replication->CreateGroup(kGroup);
    auth = std::make_unique<GreedyAuthorityReplicator>(*group, "pongHLAPIAuth");
  }
  DataDescriptor AuthToObservers(Channel c = Channel::ReliableUnordered) const { return auth->AuthToObserverDescriptor(c); }

  // Declaration order matters here: the service is constructed with a pointer to the log, and on
  // destruction the authority replicator goes before the session that made its group, and the log
  // goes last.
  engine::Log log;
  LogCapture captured{log};
  NetworkingService service;
  std::shared_ptr<NetworkingSession> networking;
  std::unique_ptr<ReplicationSession> replication;
  NetworkGroup* group = nullptr;
  std::unique_ptr<GreedyAuthorityReplicator> auth;
};

class Replication : public ::testing::Test {
 protected:
  Device& Add() {
    // Devices sit behind unique_ptr, so the references that Add, host and observer hand out stay
    // valid when a later Add grows the vector.
    devices.push_back(std::make_unique<Device>(hub));
    Device& d = *devices.back();
    d.networking->Join("PONG");
    Frames(1);
    EXPECT_TRUE(d.networking->IsConnected());
    d.Start();
    return d;
  }
  // One frame on every device: flush, then deliver.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // All devices flush before the first one is pumped, so everything queued for this frame is
      // sent before any delivery. A device still being added has no replication session yet and is
      // skipped.
      for (auto& d : devices)
        if (d->replication) d->replication->Flush();
      for (auto& d : devices) d->service.Pump();
    }
  }
  // Host and one observer, roles settled.
  void HostAndObserver() {
    Add();
    Add();
    host().auth->TryClaimRole(Role::Authority);
    observer().auth->TryClaimRole(Role::Observer);
    Frames(3);
    ASSERT_EQ(host().auth->LocalRole(), Role::Authority);
    ASSERT_EQ(observer().auth->LocalRole(), Role::Observer);
  }
  Device& host() { return *devices[0]; }
  Device& observer() { return *devices[1]; }

  std::shared_ptr<NetworkHub> hub = NetworkHub::Create();
  std::vector<std::unique_ptr<Device>> devices;
};

}  // namespace

TEST_F(Replication, GreedyAuthorityIsFirstComeFirstServedAndKnownEverywhere) {
  Add();
  Add();
  Device& third = Add();
  int granted = 0, refused = 0;
  // This claim gets a full frame's head start, which makes it the first. Of the three claims, it
  // and the third device's Observer claim succeed, giving granted 2 and refused 1.
  observer().auth->TryClaimRole(Role::Authority, [&] { ++granted; }, [&] { ++refused; });
  Frames(1);
  host().auth->TryClaimRole(Role::Authority, [&] { ++granted; }, [&] { ++refused; });
  third.auth->TryClaimRole(Role::Observer, [&] { ++granted; }, [&] { ++refused; });
  Frames(3);
  EXPECT_EQ(granted, 2);
  EXPECT_EQ(refused, 1);  // the host's own claim came second
  for (auto& d : devices) {
    EXPECT_EQ(d->auth->AuthorityPeer(), observer().networking->Self());
    EXPECT_EQ(d->auth->RoleOf(third.networking->Self()), Role::Observer);
  }
  EXPECT_EQ(host().auth->LocalRole(), Role::None);

  // The authority leaves: its role is gone on every peer, and the host can take it.
  observer().networking->Leave();
  Frames(2);
  EXPECT_TRUE(host().auth->AuthorityPeer().IsEmpty());
  // The same claim that was refused above is now granted, which shows that the leaving peer's hold
  // was released.
  host().auth->TryClaimRole(Role::Authority);
  Frames(2);
  EXPECT_EQ(third.auth->AuthorityPeer(), host().networking->Self());
}

TEST_F(Replication, FieldsNotifyEverywhereAndReceiverOnlyWhereTheyArrive) {
  HostAndObserver();
  NetworkedField<Vector3> hostField(*host().group, "fieldReplicator", host().AuthToObservers());
  NetworkedField<Vector3> obsField(*observer().group, "fieldReplicator", observer().AuthToObservers());
  std::vector<std::string> seen;
  auto note = [&](const char* who) {
    // The name is captured by value because the returned lambda outlives the call to note.
    // std::to_string prints a float with six decimals, so z = 2 gives "host 2.000000", and an
    // empty value gives "-".
    return [&seen, who](const std::optional<Vector3>& v) { seen.push_back(std::string(who) + (v ? std::to_string(v->z) : "-")); };
  };
  engine::SubscriptionSet subs;
  subs.Add(hostField.ValueChanged().Subscribe(note("host ")));
  subs.Add(hostField.ValueChangedIfReceiver().Subscribe(note("host-received ")));
  subs.Add(obsField.ValueChanged().Subscribe(note("obs ")));
  subs.Add(obsField.ValueChangedIfReceiver().Subscribe(note("obs-received ")));

  EXPECT_FALSE(obsField.Value());
  // Each SetValue notifies the sender's own subscribers, so the host records both 2 and 3, while
  // the observer sees only 3 after the flush.
  EXPECT_TRUE(hostField.SetValue(Vector3{0, 0, 2}));
  EXPECT_TRUE(hostField.SetValue(Vector3{0, 0, 3}));  // same frame: only the latest travels
  Frames(2);
  EXPECT_EQ(obsField.Value(), (Vector3{0, 0, 3}));
  EXPECT_TRUE(hostField.SetValue(std::nullopt));
  Frames(2);
  EXPECT_FALSE(obsField.Value());
  // No "host-received" entry may appear, since the host only sends. On the observer ValueChanged
  // is raised before ValueChangedIfReceiver.
  EXPECT_EQ(seen, (std::vector<std::string>{"host 2.000000", "host 3.000000", "obs 3.000000",
                                            "obs-received 3.000000", "host -", "obs -", "obs-received -"}));
}

TEST_F(Replication, ObserversCannotSetAndForgedValuesAreDroppedWithOneLine) {
  HostAndObserver();
  NetworkedField<std::string> hostScore(*host().group, "scoreText", host().AuthToObservers());
  NetworkedField<std::string> obsScore(*observer().group, "scoreText", observer().AuthToObservers());
  hostScore.SetValue("Score: 1 - 0");
  Frames(2);
  // The first barrier is local: SetValue returns false and logs on the observer. The records below
  // go round it to test the host's own check.
  EXPECT_FALSE(obsScore.SetValue("Score: 9 - 9"));
  EXPECT_TRUE(observer().captured.Contains("does not hold its authority"));

  // A forged record, as a modified client would send it.
  for (int i = 0; i < 3; ++i) {
    ReplicationRecord forged;
    forged.kind = RecordKind::Value;
    forged.group.number = kGroup;
    forged.item = ItemIdOf("scoreText");
    forged.number = 100 + i;
    forged.bytes = {'9'};
    const auto bytes = EncodeReplicationMessage(std::span(&forged, 1), observer().networking->Self());
    observer().networking->SendPlatformData(kTag, bytes, {}, Channel::ReliableOrdered);
  }
  Frames(2);
  EXPECT_EQ(hostScore.Value(), "Score: 1 - 0");
  // Three records are dropped and counted but produce one log line, so a peer that keeps sending
  // them does not flood the log.
  EXPECT_EQ(host().captured.Count("Replication: dropped a value of \"scoreText\""), 1u);
  EXPECT_EQ(host().replication->stats().dropped, 3u);
}

TEST_F(Replication, BadMessagesAndUnknownItemsAreDroppedWithOneLineEach) {
  HostAndObserver();
  NetworkedField<uint8_t> hostStarted(*host().group, "gameStarted", host().AuthToObservers());
  NetworkedField<uint8_t> obsStarted(*observer().group, "gameStarted", observer().AuthToObservers());
  auto send = [&](std::vector<uint8_t> bytes) {
    host().networking->SendPlatformData(kTag, bytes, {}, Channel::ReliableOrdered);
  };
  // A value record whose only wrong part is the group. The records below copy it and get one step
  // further each time: right group but unknown item, then right item but two bytes where a uint8_t
  // takes one.
  ReplicationRecord r;
  r.kind = RecordKind::Value;
  r.group.number = 999;
  r.item = ItemIdOf("gameStarted");
  r.number = 5;
  r.bytes = {1};
  const Peer self = host().networking->Self();
  // Each fault is sent twice, so that the counts of 1 below show the second one was dropped
  // without another line.
  for (int i = 0; i < 2; ++i) {
    send({0x01, 0x00});                                     // garbage
    send(EncodeReplicationMessage(std::span(&r, 1), self));  // unknown group
  }
  ReplicationRecord unknownItem = r;
  unknownItem.group.number = kGroup;
  unknownItem.item = ItemIdOf("nothing");
  send(EncodeReplicationMessage(std::span(&unknownItem, 1), self));
  ReplicationRecord wrongSize = unknownItem;
  wrongSize.item = ItemIdOf("gameStarted");
  wrongSize.bytes = {1, 2};
  send(EncodeReplicationMessage(std::span(&wrongSize, 1), self));
  Frames(2);
  EXPECT_EQ(observer().captured.Count("Replication: dropped a message of 2 bytes"), 1u);
  EXPECT_EQ(observer().captured.Count("unknown group 999"), 1u);
  EXPECT_EQ(observer().captured.Count("unknown item"), 1u);
  EXPECT_EQ(observer().captured.Count("dropped a value of \"gameStarted\""), 1u);
  EXPECT_FALSE(obsStarted.Value());

  // Still working afterwards.
  hostStarted.SetValue(1);
  Frames(2);
  // Passes only if the dropped records, which carried number 5, left nothing behind that makes the
  // field refuse the host's first real value.
  EXPECT_EQ(obsStarted.Value(), 1);
}

TEST_F(Replication, StreamsReachTheirAddresseesOnly) {
  HostAndObserver();
  Device& third = Add();
  // AnyToAny is needed because the sender here is the observer, which an authority-to-observers
  // stream would refuse.
  const auto desc = DataDescriptor::AnyToAny(Channel::ReliableOrdered);
  MessageStreamReplicator<Vector3> a(*host().group, "hitMessageStream", desc);
  MessageStreamReplicator<Vector3> b(*observer().group, "hitMessageStream", desc);
  MessageStreamReplicator<Vector3> c(*third.group, "hitMessageStream", desc);
  std::vector<std::pair<Vector3, Peer>> atHost;
  int atThird = 0;
  auto s1 = a.MessageReceived().Subscribe([&](const Vector3& v, const Peer& p) { atHost.emplace_back(v, p); });
  auto s2 = c.MessageReceived().Subscribe([&](const Vector3&, const Peer&) { ++atThird; });
  // All three are queued in one frame, and the stream keeps each of them, unlike a field, where
  // only the last would arrive.
  for (int i = 1; i <= 3; ++i) b.SendMessage(Vector3{0, 0, float(i)}, {host().networking->Self()});
  Frames(2);
  ASSERT_EQ(atHost.size(), 3u);
  EXPECT_EQ(atHost[2].first, (Vector3{0, 0, 3}));
  EXPECT_EQ(atHost[0].second, observer().networking->Self());
  EXPECT_EQ(atThird, 0);
}

TEST_F(Replication, LateJoinerAndLateItemsGetTheCurrentValues) {
  HostAndObserver();
  NetworkedField<std::string> hostScore(*host().group, "scoreText", host().AuthToObservers());
  NetworkedField<Vector3> hostField(*host().group, "fieldReplicator", host().AuthToObservers());
  hostScore.SetValue("Score: 2 - 1");
  hostField.SetValue(Vector3{1, 0, 2});
  // These frames pass while the observer has no "scoreText" item, so obsScore, made afterwards,
  // has to be filled without a new SetValue on the host.
  Frames(3);
  // An item made after the values were sent, and a device that joins later.
  NetworkedField<std::string> obsScore(*observer().group, "scoreText", observer().AuthToObservers());
  Device& late = Add();
  late.auth->TryClaimRole(Role::Observer);
  NetworkedField<std::string> lateScore(*late.group, "scoreText", late.AuthToObservers());
  NetworkedField<Vector3> lateField(*late.group, "fieldReplicator", late.AuthToObservers());
  int received = 0;
  auto s = lateField.ValueChangedIfReceiver().Subscribe([&](const std::optional<Vector3>&) { ++received; });
  Frames(4);
  EXPECT_EQ(obsScore.Value(), "Score: 2 - 1");
  EXPECT_EQ(lateScore.Value(), "Score: 2 - 1");
  EXPECT_EQ(lateField.Value(), (Vector3{1, 0, 2}));
  EXPECT_EQ(received, 1);
  EXPECT_TRUE(late.captured.Lines().empty() || !late.captured.Contains("dropped"));
}

// Fields, transforms and streams under loss, duplication and reordering end on the sender's
// final state.
TEST_F(Replication, ImpairedDeliveryEndsOnTheSameValues) {
  HostAndObserver();
  // Set after the roles have settled, so that only the item traffic below is disturbed. The fixed
  // seed keeps the run repeatable.
  hub->SetImpairments({.seed = 7, .lossRate = 0.3, .duplicateRate = 0.2, .reorderRate = 0.4, .maxDelayFrames = 3});
  engine::Application appA, appB;
  for (auto* app : {&appA, &appB}) {
    app->AddSceneToBuild("S.scene", [](engine::Scene&) {});
    app->LoadScene(0);
    app->Frame(0);
  }
  engine::GameObject* ballA = appA.CreateObject("ball");
  engine::GameObject* ballB = appB.CreateObject("ball");
  const auto unreliable = host().AuthToObservers(Channel::UnreliableUnordered);
  TransformReplicator netA(*host().group, "netTransform", *ballA, TransformParts::Position, unreliable);
  TransformReplicator netB(*observer().group, "netTransform", *ballB, TransformParts::Position,
                           observer().AuthToObservers(Channel::UnreliableUnordered));
  NetworkedField<Vector3> fieldA(*host().group, "pos", unreliable);
  NetworkedField<Vector3> fieldB(*observer().group, "pos", observer().AuthToObservers(Channel::UnreliableUnordered));
  NetworkedField<std::string> textA(*host().group, "text", host().AuthToObservers());
  NetworkedField<std::string> textB(*observer().group, "text", observer().AuthToObservers());
  const auto any = DataDescriptor::AnyToAny(Channel::ReliableOrdered);
  MessageStreamReplicator<Vector3> hitsA(*host().group, "hits", any);
  MessageStreamReplicator<Vector3> hitsB(*observer().group, "hits", any);
  std::vector<float> hits;
  auto s = hitsB.MessageReceived().Subscribe([&](const Vector3& v, const Peer&) { hits.push_back(v.x); });
  std::vector<float> seenX;
  // The last step is i = 119, so the final state is x = 1.19, "pos" 119 and "v119". Every tenth
  // step sends a hit, twelve in all, from 0 to 110.
  for (int i = 0; i < 120; ++i) {
    ballA->transform().position({i * 0.01f, 0, 0});
    fieldA.SetValue(Vector3{float(i), 0, 0});
    textA.SetValue("v" + std::to_string(i));
    if (i % 10 == 0) hitsA.SendMessage(Vector3{float(i), 0, 0}, {observer().networking->Self()});
    Frames(1);
    // Sampled after each frame's delivery. A lost or late update repeats the previous position, so
    // the check below allows equal neighbours.
    seenX.push_back(ballB->transform().position().x);
  }
  // No new values are set in these frames. Eight is more than the longest delay of three, which
  // leaves room for late data and for the final values to arrive.
  Frames(8);
  EXPECT_NEAR(ballB->transform().position().x, 1.19f, 1e-6f);
  EXPECT_EQ(fieldB.Value(), (Vector3{119, 0, 0}));
  EXPECT_EQ(textB.Value(), "v119");
  EXPECT_EQ(hits, (std::vector<float>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}));
  // Versions keep late deliveries from moving the ball back.
  for (size_t i = 1; i < seenX.size(); ++i) EXPECT_GE(seenX[i], seenX[i - 1]);
  EXPECT_GT(host().replication->stats().messagesSent, 0u);
}

/*
 * Feeds client requests straight into SessionRegistry on made-up connection numbers and checks
 * what it sends back, logs and stores. The fixture's outbox callback appends every message to one
 * list, in sending order, next to the connection it goes to. That list grows until it is cleared,
 * so a test clears it, or calls Join, which does so itself, right before the step it examines. The
 * last test does without the fixture and compares two registries given the same requests.
 */
#include "arplatform/net/session_registry.h"

#include <gtest/gtest.h>

#include "arplatform/net/test_support.h"

using namespace arplatform::net;

namespace {

Bytes B(std::string_view s) { return {s.begin(), s.end()}; }

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { Make(Limits{}); }
  // Replaces the store and the registry; a test that needs tight limits calls it before its first
  // join, since members of the earlier registry are gone afterwards.
  void Make(const Limits& limits) {
    std::string error;
    store = KeyValueStore::Open(":memory:", error);
    SessionRegistry::Options options;
    options.limits = limits;
    options.log = &limiter;
    registry = std::make_unique<SessionRegistry>(*store, options, [this](uint64_t c, ServerMessage m) {
      sent.push_back({c, std::move(m)});
    });
  }
  // Joins and returns the new member's peer.
  Peer Join(uint64_t connection, uint32_t slot, std::string_view id) {
    sent.clear();
    registry->Handle(connection, JoinRequest{slot, 0, B(id), {}});
    for (auto& [c, m] : sent)
      if (auto* j = std::get_if<Joined>(&m); j && c == connection) return j->self;
    // ASSERT macros return without a value and so cannot be used here; the test is marked failed
    // and goes on with an empty peer.
    ADD_FAILURE() << "no Joined for connection " << connection;
    return {};
  }
  template <typename T>
  std::vector<std::pair<uint64_t, T>> SentOf() const {
    std::vector<std::pair<uint64_t, T>> out;
    for (const auto& [c, m] : sent)
      if (const auto* x = std::get_if<T>(&m)) out.push_back({c, *x});
    return out;
  }

  engine::Log log;

  LogLimiter limiter{log, {.linesPerKind = 1000}};
  arplatform::net::testing::LogCapture logged{log};
  // Declared before the registry, which is built on this store, so it is destroyed after it.
  std::unique_ptr<KeyValueStore> store;
  std::unique_ptr<SessionRegistry> registry;
  std::vector<std::pair<uint64_t, ServerMessage>> sent;
};

}  // namespace

TEST_F(Registry, FirstJoinerHostsAndLaterJoinersLearnTheMembers) {
  Peer a = Join(1, 10, "S");
  EXPECT_EQ(SentOf<Joined>()[0].second, (Joined{10, a, a, {}}));
  Peer b = Join(2, 20, "S");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (std::pair<uint64_t, ServerMessage>{2, Joined{20, b, a, {a}}}));
  // Each message names the session by its receiver's own slot: the newcomer reads 20, the host
  // reads 10.
  EXPECT_EQ(sent[1], (std::pair<uint64_t, ServerMessage>{1, PeerJoined{10, b}}));
  EXPECT_NE(a, b);
}

TEST_F(Registry, DataIsStampedAndStaysInItsSession) {
  Peer a = Join(1, 1, "S");
  Peer b = Join(2, 1, "S");
  Peer c = Join(3, 1, "S");
  Peer t = Join(4, 1, "T");
  sent.clear();
  // An empty sender is accepted and the delivery carries a instead. The broadcast reaches 2 and 3,
  // but neither the sender nor connection 4, which uses the same slot number for another session.
  registry->Handle(1, DataRequest{1, Peer{}, Channel::ReliableOrdered, kFlagBroadcast, 4, 1, {}, {9}});
  auto got = SentOf<DataDelivery>();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 2u);
  EXPECT_EQ(got[1].first, 3u);
  EXPECT_EQ(got[0].second.sender, a);
  EXPECT_EQ(got[0].second.payload, Bytes{9});

  sent.clear();  // a list naming a member of another session reaches only the members named here
  registry->Handle(2, DataRequest{1, b, Channel::UnreliableUnordered, kFlagSendToSelf, 4, 2, {c, t}, {}});
  got = SentOf<DataDelivery>();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 3u);
  EXPECT_EQ(got[1].first, 2u);  // send-to-self
  EXPECT_EQ(got[1].second.sender, b);
  EXPECT_EQ(got[1].second.channel, Channel::UnreliableUnordered);
}

TEST_F(Registry, RuleBreakingRequestsAreRefusedToTheSenderAndChangeNothing) {
  Limits limits;
  limits.maxMessageBytes = 8;
  limits.maxKeyBytes = 5;
  limits.maxValueBytes = 4;
  limits.maxKeysPerSession = 1;
  Make(limits);
  Peer a = Join(1, 1, "S");
  Peer b = Join(2, 1, "S");
  // Takes the session's only key and fits the limits: Color has 5 bytes of 5, ab has 2 of 4. A
  // later write to Color can therefore fail by value size, and one to Size by key count.
  registry->Handle(1, StoreValueRequest{1, "Color", B("ab")});
  struct Case {
    const char* name;
    ClientMessage request;
    ErrorCode code;
    const char* logged;
  };
  // The forged sender is a real member of the same session, but on connection 2. The oversized
  // message names its own peer a, so its 9 bytes are what stops it. The three bad keys would also
  // be one key too many, so InvalidKey shows that the key itself is checked before the count.
  const Case cases[] = {
      {"forged sender", DataRequest{1, b, Channel::ReliableOrdered, kFlagBroadcast, 4, 1, {}, {}},
       ErrorCode::ForgedSender, "claims to come from Peer: "},
      {"another session's slot", DataRequest{7, Peer{}, Channel::ReliableOrdered, kFlagBroadcast, 4, 1, {}, {}},
       ErrorCode::NotJoined, "Data for slot 7, which it has not joined"},
      {"oversized message", DataRequest{1, a, Channel::ReliableOrdered, kFlagBroadcast, 4, 1, {}, Bytes(9)},
       ErrorCode::MessageTooLarge, "message of 9 bytes in session \"S\" exceeds the limit of 8"},
      {"empty key", StoreValueRequest{1, "", B("x")}, ErrorCode::InvalidKey, "key \"\" of 0 bytes"},
      {"oversized key", StoreValueRequest{1, "Colour", B("x")}, ErrorCode::InvalidKey, "key \"Colour\" of 6 bytes"},
      {"key not UTF-8", StoreValueRequest{1, "\xff", B("x")}, ErrorCode::InvalidKey, "key \"\\xff\""},
      {"oversized value", StoreValueRequest{1, "Color", B("abcde")}, ErrorCode::ValueTooLarge,
       "value of 5 bytes for key \"Color\" exceeds the limit of 4"},
      {"one key too many", StoreValueRequest{1, "Size", B("x")}, ErrorCode::TooManyKeys, "already holds 1 keys"},
      {"store in another session's slot", StoreValueRequest{3, "Color", B("x")}, ErrorCode::NotJoined,
       "StoreValue for slot 3"},
      {"leave of a slot never joined", LeaveRequest{2}, ErrorCode::NotJoined, "Leave for slot 2"},
  };
  for (const auto& c : cases) {
    sent.clear();
    const size_t lines = logged.Lines().size();
    registry->Handle(1, c.request);
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0].first, 1u) << c.name;
    const auto* refused = std::get_if<Refused>(&sent[0].second);
    ASSERT_NE(refused, nullptr) << c.name;
    EXPECT_EQ(refused->code, c.code) << c.name;
    ASSERT_EQ(logged.Lines().size(), lines + 1) << c.name;
    EXPECT_NE(logged.Lines().back().find(c.logged), std::string::npos) << c.name << ": " << logged.Lines().back();
  }
  EXPECT_EQ(registry->MembershipCount(), 2u);
  std::vector<KeyValueStore::Entry> values;
  std::string error;
  // Reads the store directly, past the registry: the refused writes left Color at ab and added no
  // key.
  store->Load(B("S"), values, error);
  EXPECT_EQ(values, (std::vector<KeyValueStore::Entry>{{"Color", B("ab")}}));
}

TEST_F(Registry, JoinRefusalsCarryTheirCode) {
  Limits limits;
  limits.maxIdentifierBytes = 4;
  limits.maxTokenBytes = 2;
  limits.maxPeersPerSession = 1;
  limits.maxMembershipsPerConnection = 2;
  Make(limits);
  Join(1, 1, "full");
  struct Case {
    uint64_t connection;
    JoinRequest request;
    ErrorCode code;
  };
  // The identifier "full" has 4 bytes, which just fits, and its one place is taken. In the last
  // case connection 1 holds one membership of the two allowed, yet gets TooManyMemberships because
  // slot 1 is in use.
  const Case cases[] = {
      {2, {1, 0, {}, {}}, ErrorCode::InvalidIdentifier},      {2, {1, 0, B("12345"), {}}, ErrorCode::InvalidIdentifier},
      {2, {1, 0, B("S"), B("abc")}, ErrorCode::InvalidToken}, {2, {1, 0, B("full"), {}}, ErrorCode::SessionFull},
      {1, {1, 0, B("S"), {}}, ErrorCode::TooManyMemberships},  // slot already in use
  };
  for (const auto& c : cases) {
    sent.clear();
    registry->Handle(c.connection, c.request);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, (ServerMessage{JoinRefused{c.request.slot, c.code}}));
  }
  // Succeeds although a session takes one peer, so the refused joins above left nobody in S. It is
  // also the connection's second membership, which makes the free slot 3 one too many.
  Join(1, 2, "S");
  sent.clear();
  registry->Handle(1, JoinRequest{3, 0, B("T"), {}});
  EXPECT_EQ(sent[0].second, (ServerMessage{JoinRefused{3, ErrorCode::TooManyMemberships}}));
}

TEST_F(Registry, HostLeavingClosesTheSessionButKeepsItsValues) {
  Join(1, 1, "S");
  Join(2, 1, "S");
  Join(3, 1, "S");
  registry->Handle(2, StoreValueRequest{1, "Color", B("v")});
  sent.clear();
  registry->Handle(1, LeaveRequest{1});
  EXPECT_EQ(sent, (std::vector<std::pair<uint64_t, ServerMessage>>{{2, SessionClosed{1, ErrorCode::HostLeft}},
                                                                   {3, SessionClosed{1, ErrorCode::HostLeft}}}));
  EXPECT_EQ(registry->SessionCount(), 0u);
  // The identifier now opens a new session: connection 3, a plain member before, becomes host
  // under slot 2 and is given the value written in the closed one.
  Peer again = Join(3, 2, "S");
  EXPECT_EQ(SentOf<Joined>()[0].second.host, again);
  EXPECT_EQ(SentOf<ValueUpdated>(), (std::vector<std::pair<uint64_t, ValueUpdated>>{{3, {2, "Color", B("v")}}}));
}

TEST_F(Registry, StoredValueReachesEveryMemberAndLaterJoiners) {
  Join(1, 1, "S");
  Join(2, 1, "S");
  sent.clear();
  registry->Handle(2, StoreValueRequest{1, "Color", B("red")});
  registry->Handle(1, StoreValueRequest{1, "Color", B("blue")});
  EXPECT_EQ(SentOf<ValueUpdated>().size(), 4u);  // writer included
  Join(3, 1, "S");
  // The joiner must learn of its membership before any value, and then gets just the latest one.
  ASSERT_TRUE(std::holds_alternative<Joined>(sent.front().second));
  EXPECT_EQ(SentOf<ValueUpdated>(), (std::vector<std::pair<uint64_t, ValueUpdated>>{{3, {1, "Color", B("blue")}}}));
}

TEST_F(Registry, DisconnectLeavesEveryMembershipOfTheConnection) {
  Join(1, 1, "S");
  Peer b = Join(2, 1, "S");
  Join(2, 2, "T");
  Join(3, 1, "T");
  sent.clear();
  // Connection 2 is a guest in S but the host of T, so one call produces both outcomes. Afterwards
  // only connection 1 in S is left, since closing T also ended the membership of connection 3.
  registry->Disconnect(2);
  EXPECT_EQ(sent, (std::vector<std::pair<uint64_t, ServerMessage>>{{1, PeerLeft{1, b}},
                                                                   {3, SessionClosed{1, ErrorCode::HostLeft}}}));
  EXPECT_EQ(registry->MembershipCount(), 1u);
}

// With fanOut, each data message arrives once with all its recipients; expanded per recipient
// (its own slot), that is exactly what the outbox gets one message at a time.
TEST(RegistryFanOut, GivesTheOutboxsDeliveriesInOrder) {
  std::string error;
  auto store = KeyValueStore::Open(":memory:", error);
  using Sent = std::vector<std::pair<uint64_t, ServerMessage>>;
  Sent viaOutbox, viaFanOut;
  SessionRegistry plain(*store, {}, [&](uint64_t c, ServerMessage m) { viaOutbox.push_back({c, std::move(m)}); });
  SessionRegistry::Options options;
  // Reads the first recipient, so it must not be called with none; the data request from the lone
  // member of T relies on that.
  options.fanOut = [&](std::span<const SessionRegistry::Recipient> recipients, ServerMessage& delivery) {
    auto& data = std::get<DataDelivery>(delivery);
    EXPECT_EQ(data.slot, recipients[0].slot);
    for (const auto& r : recipients) {
      data.slot = r.slot;  // the owner may change it
      viaFanOut.push_back({r.connection, delivery});
    }
  };
  SessionRegistry fanning(*store, options, [&](uint64_t c, ServerMessage m) {
    viaFanOut.push_back({c, std::move(m)});
  });

  std::vector<std::pair<uint64_t, ClientMessage>> requests = {{1, JoinRequest{3, 0, B("S"), {}}},
                                                              {2, JoinRequest{7, 0, B("S"), {}}},
                                                              {2, JoinRequest{8, 0, B("S"), {}}},
                                                              {3, JoinRequest{0, 0, B("S"), {}}},
                                                              {4, JoinRequest{1, 0, B("T"), {}}}};
  for (auto& [c, m] : requests) {
    plain.Handle(c, m);
    fanning.Handle(c, m);
  }
  // The second member's peer, for a message to named recipients.
  Peer second;
  // Taken from the plain registry but used with both, which works only if equal joins yield equal
  // peers.
  for (const auto& [c, m] : viaOutbox)
    if (const auto* j = std::get_if<Joined>(&m); j && c == 2 && j->slot == 7) second = j->self;
  const Bytes payload = {1, 2, 3};
  requests = {
      {1, DataRequest{3, Peer{}, Channel::ReliableOrdered, kFlagBroadcast, 5, 1, {}, payload}},
      {2, DataRequest{8, Peer{}, Channel::UnreliableUnordered, kFlagBroadcast | kFlagSendToSelf, 6, 2, {}, payload}},
      {3, DataRequest{0, Peer{}, Channel::ReliableUnordered, kFlagPlatform, 7, 3, {second}, payload}},
      {4, DataRequest{1, Peer{}, Channel::ReliableOrdered, kFlagBroadcast, 8, 4, {}, payload}},  // alone in T
      {4, DataRequest{9, Peer{}, Channel::ReliableOrdered, kFlagBroadcast, 9, 5, {}, payload}},  // not joined
  };
  for (auto& [c, m] : requests) {
    plain.Handle(c, m);
    fanning.Handle(c, m);
  }
  EXPECT_EQ(viaFanOut, viaOutbox);
  size_t deliveries = 0;
  for (const auto& [c, m] : viaOutbox) deliveries += std::holds_alternative<DataDelivery>(m);
  // S has four members: the first broadcast reaches the other three, the second all four as it
  // includes the sender, and the third message goes to the one named. The last two requests
  // deliver nothing.
  EXPECT_EQ(deliveries, 3u + 4u + 1u);
}

/*
 * Checks the relay codec in two ways: messages built from the layouts' own samples must survive
 * encoding and decoding, and hand-written bytes and texts fix the wire format and the errors. The
 * sample builders walk the message variants by index, so a new alternative joins the round-trip,
 * truncation and limit tests by itself, while the table of type bytes is extended by hand. A round
 * trip alone cannot show a changed layout, because both directions follow the same one; the
 * hand-written Data frame and type table cover that.
 */
#include "arplatform/net/frame_codec.h"

#include <gtest/gtest.h>

#include <utility>

#include "arplatform/net/frame_layouts.h"

using namespace arplatform::net;

namespace {

// Fills all 16 bytes with `n`, so P(1) and P(2) differ from each other and from the all-zero
// Peer{}.
Peer P(uint8_t n) {
  std::array<uint8_t, 16> b{};
  b.fill(n);
  return Peer{engine::Guid::FromBytes(b)};
}

// One message of each alternative of a direction's variant, every field at its layout's sample.
template <typename Variant>
std::vector<Variant> Samples() {
  std::vector<Variant> out;
  // Calls `add` once per alternative in variant order, which the type byte test relies on. The
  // lambda is invoked at once with the indexes 0 to size - 1.
  [&]<size_t... I>(std::index_sequence<I...>) {
    auto add = [&](auto alternative) {
      using M = typename decltype(alternative)::type;
      // A member missing from the layout would stay at its default on both sides and still compare
      // equal after a round trip, so it has to stop the build instead.
      static_assert(engine::wire::DescribesEveryMember<M, FrameLayout<M>>, "a member is missing from the layout");
      engine::wire::FillSamplesAs<FrameLayout<M>>(std::get<M>(out.emplace_back(std::in_place_type<M>)));
    };
    (add(std::type_identity<std::variant_alternative_t<I, Variant>>{}), ...);
  }
  (std::make_index_sequence<std::variant_size_v<Variant>>{});
  return out;
}
std::vector<ClientMessage> ClientSamples() {
  auto samples = Samples<ClientMessage>();
  // Adds what the layout samples do not reach: a peer count of zero and an empty payload.
  samples.push_back(DataRequest{3, Peer{}, Channel::ReliableOrdered, kFlagBroadcast, 1, 1, {}, {}});
  return samples;
}
std::vector<ServerMessage> ServerSamples() { return Samples<ServerMessage>(); }

}  // namespace

TEST(FrameCodec, EveryMessageSurvivesARoundTrip) {
  for (const auto& m : ClientSamples()) {
    const auto frame = EncodeFrame(m);
    auto decoded = DecodeClientFrame(frame);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(*decoded.message, m);
    EXPECT_EQ(EncodeFrame(*decoded.message), frame);
    EXPECT_EQ(FrameLimitError(m), "");
  }
  for (const auto& m : ServerSamples()) {
    const auto frame = EncodeFrame(m);
    auto decoded = DecodeServerFrame(frame);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(*decoded.message, m);
    EXPECT_EQ(EncodeFrame(*decoded.message), frame);
  }
}

// The type bytes and names docs/relay-protocol.md gives, in variant order.
TEST(FrameCodec, TypeBytesAndNamesAreTheDocumentedOnes) {
  // Reads the constants of the active alternative's layout. std::decay_t strips the const
  // reference, without which no specialization would match.
  auto typeAndName = [](const auto& variant) {
    return std::visit(
        [](const auto& m) {
          using Layout = FrameLayout<std::decay_t<decltype(m)>>;
          return std::pair<int, std::string>{Layout::kType, Layout::kName};
        },
        variant);
  };
  const std::vector<std::pair<int, std::string>> client = {
      {0x01, "Join"}, {0x02, "Leave"}, {0x03, "Data"}, {0x04, "StoreValue"}};
  const std::vector<std::pair<int, std::string>> server = {
      {0x81, "Welcome"},       {0x82, "Joined"},       {0x83, "JoinRefused"},  {0x84, "PeerJoined"}, {0x85, "PeerLeft"},
      {0x86, "SessionClosed"}, {0x87, "DataDelivery"}, {0x88, "ValueUpdated"}, {0x89, "Refused"}};
  std::vector<std::pair<int, std::string>> got;
  for (const auto& m : Samples<ClientMessage>()) got.push_back(typeAndName(m));
  EXPECT_EQ(got, client);
  got.clear();
  for (const auto& m : Samples<ServerMessage>()) got.push_back(typeAndName(m));
  EXPECT_EQ(got, server);
  // Byte 0 is the protocol version, so the type is at index 1.
  for (const auto& m : Samples<ServerMessage>()) EXPECT_EQ(EncodeFrame(m)[1], typeAndName(m).first);
}

TEST(FrameCodec, DataFrameHasTheDocumentedLayout) {
  // The four different slot bytes show the big-endian order. After the sender come channel 2,
  // flags 2, tag 4, sequence 5 and a peer count of 0; the payload follows with no length of its
  // own.
  DataRequest m{0x01020304, Peer{}, Channel::ReliableUnordered, kFlagBroadcast, 4, 5, {}, {0xAA, 0xBB}};
  std::vector<uint8_t> expected = {1, 0x03, 1, 2, 3, 4};
  expected.insert(expected.end(), 16, 0);                                                    // sender
  for (uint8_t b : {2, 2, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0xAA, 0xBB}) expected.push_back(b);  // channel..payload
  EXPECT_EQ(EncodeFrame(ClientMessage{m}), expected);
}

TEST(FrameCodec, EveryTruncationIsAnErrorNamingTheFrame) {
  for (const auto& m : ClientSamples()) {
    const auto frame = EncodeFrame(m);
    // Data frames end in a payload of any length, so only cuts inside the fixed part must fail.
    const size_t fixed =
        std::holds_alternative<DataRequest>(m) ? frame.size() - std::get<DataRequest>(m).payload.size() : frame.size();
    // Starting at 0 covers the empty frame and one cut inside the header. A Data frame cut inside
    // its payload would decode as a message with a shorter payload.
    for (size_t n = 0; n < fixed; ++n) {
      auto decoded = DecodeClientFrame(std::span(frame.data(), n));
      EXPECT_FALSE(decoded) << "prefix " << n;
      EXPECT_FALSE(decoded.error.empty());
    }
  }
  for (const auto& m : ServerSamples()) {
    const auto frame = EncodeFrame(m);
    const size_t fixed = std::holds_alternative<DataDelivery>(m)
                             ? frame.size() - std::get<DataDelivery>(m).payload.size()
                             : frame.size();
    for (size_t n = 0; n < fixed; ++n) EXPECT_FALSE(DecodeServerFrame(std::span(frame.data(), n))) << "prefix " << n;
  }
  // The full frame has 20 bytes: header 2, slot 4, timestamp 8, identifier length 2, identifier 2,
  // token length 2. Dropping 3 leaves 17, so only one of the two identifier bytes at offset 16
  // remains.
  auto cut = EncodeFrame(ClientMessage{JoinRequest{1, 0, {'A', 'B'}, {}}});
  cut.erase(cut.end() - 3, cut.end());
  EXPECT_EQ(DecodeClientFrame(cut).error,
            "Join frame: truncated: the identifier needs 2 bytes at offset 16 but the frame has 17");
}

TEST(FrameCodec, MalformedFramesAreRefusedWithAReason) {
  auto leave = EncodeFrame(ClientMessage{LeaveRequest{1}});
  auto data = EncodeFrame(ClientMessage{DataRequest{1, Peer{}, Channel::ReliableOrdered, 0, 1, 1, {}, {}}});
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "frame of 0 bytes is shorter than its 2-byte header"});
  cases.push_back({"wrong version", {2, 0x02, 0, 0, 0, 1}, "unsupported protocol version 2 (this side speaks 1)"});
  cases.push_back({"unknown type", {1, 0x7f}, "unknown client frame type 0x7f"});
  cases.push_back(
      {"relay frame from a client", EncodeFrame(ServerMessage{PeerLeft{1, P(1)}}), "unknown client frame type 0x85"});
  auto longLeave = leave;
  longLeave.push_back(0);
  cases.push_back({"trailing bytes", longLeave, "Leave frame: 1 unexpected bytes after the end"});
  auto badChannel = data;
  // Offset 22 is the channel: header 2, slot 4, sender 16. The flag byte is at 23, and the peer
  // count at 32 after two 4-byte numbers.
  badChannel[22] = 9;
  cases.push_back({"bad channel", badChannel, "Data frame: invalid channel 9 (0 to 3 are defined)"});
  auto badFlags = data;
  badFlags[23] = 0x80;
  cases.push_back({"unknown flags", badFlags, "Data frame: unknown flag bits 0x80"});
  auto manyPeers = data;
  // A count of 65535 asks for 65535 * 16 = 1048560 bytes, but the frame ends at 34, right after
  // the count.
  manyPeers[32] = 0xff;
  manyPeers[33] = 0xff;
  cases.push_back({"peer count beyond the frame", manyPeers,
                   "Data frame: truncated: the peer list needs 1048560 bytes at offset 34 but the frame has 34"});
  // Header 2, slot 4, key length 2, key 1 and value length 4 put the value at offset 13, where the
  // frame ends.
  std::vector<uint8_t> hugeValue = {1, 0x04, 0, 0, 0, 1, 0, 1, 'k', 0xff, 0xff, 0xff, 0xff};
  cases.push_back({"value length beyond the frame", hugeValue,
                   "StoreValue frame: truncated: the value needs 4294967295 bytes at offset 13 but the frame has 13"});
  for (const auto& c : cases) {
    auto decoded = DecodeClientFrame(c.frame);
    EXPECT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error, c.error) << c.name;
  }
}

TEST(FrameCodec, MessagesTheFrameCannotExpressAreNamedBeforeEncoding) {
  const std::string longText(70000, 'k');
  // As large as the whole frame limit, so the other fields push it over: 2 + 4 + 2 + 1 + 4 = 13
  // bytes for ValueUpdated with a one-byte key, and 32 for DataDelivery. A value 13 bytes shorter
  // just fits.
  const Bytes huge(kMaxFrameBytes, 0);
  const struct {
    ServerMessage message;
    const char* error;  // empty: fits
  } cases[] = {
      {ValueUpdated{1, longText, {}}, "ValueUpdated frame: the key of 70000 bytes exceeds the 65535 its 16-bit length"},
      {ValueUpdated{1, std::string(65535, 'k'), {}}, ""},
      {ValueUpdated{1, "k", huge}, "ValueUpdated frame of 4194317 bytes exceeds the frame limit of 4194304"},
      {ValueUpdated{1, "k", Bytes(kMaxFrameBytes - 13, 0)}, ""},
      {Refused{1, ErrorCode::InvalidKey, longText}, "Refused frame: the reason of 70000 bytes"},
      {Welcome{longText, 1}, "Welcome frame: the version text of 70000 bytes"},
      {Joined{1, P(1), P(2), std::vector<Peer>(70000)}, "Joined frame: 70000 peers exceed the 65535"},
      {DataDelivery{1, P(2), Channel::ReliableOrdered, 0, 0, 0, huge}, "DataDelivery frame of 4194336 bytes"},
  };
  for (const auto& c : cases) {
    const std::string error = FrameLimitError(c.message);
    if (*c.error == '\0') {
      EXPECT_EQ(error, "");
      EXPECT_LE(EncodeFrame(c.message).size(), kMaxFrameBytes);
    } else {
      // With position 0, rfind matches only at the start, so the table needs just the beginning of
      // each text.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
  for (const auto& m : ServerSamples()) EXPECT_EQ(FrameLimitError(m), "");
  for (const auto& m : ClientSamples()) EXPECT_EQ(FrameLimitError(m), "");
  // These go through the client overload, each breaking a different 16-bit limit: key, identifier
  // and recipient count.
  EXPECT_NE(FrameLimitError(StoreValueRequest{1, longText, {}}), "");
  EXPECT_NE(FrameLimitError(JoinRequest{1, 0, Bytes(70000), {}}), "");
  EXPECT_NE(FrameLimitError(DataRequest{1, {}, Channel::ReliableOrdered, 0, 0, 0, std::vector<Peer>(70000), {}}), "");
}

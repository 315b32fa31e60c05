/*
 * Checks the record codec against fixed bytes and against itself, then the value encodings carried
 * inside records. Records go through EncodeReplicationMessage and back through
 * DecodeReplicationMessage with a sender, since some group ids are written relative to it. One
 * test pins exact hex, two compare round trips, and one feeds malformed hex and matches the error
 * text. Hand-built records cover chosen values, while the layout list drives a second pass that
 * picks up its cases from the descriptions.
 */
#include "arplatform/net/replication_codec.h"

#include <gtest/gtest.h>

#include "arplatform/net/replication_records.h"
#include "arplatform/net/replication_values.h"
#include "arplatform/net/text_util.h"

using namespace arplatform::net;

namespace {

// The parse result is dereferenced unchecked, so the text must be a well-formed GUID.
Peer P(const char* text) { return Peer{*engine::Guid::Parse(text)}; }
const Peer kSender = P("0f8fad5b-d9cb-469f-a165-70867728950e");
const Peer kOther = P("7c9e6679-7425-40de-944b-e07fc1f90ae7");

// Takes two digits per byte. Comparing i + 1 with the size keeps an empty string from underflowing
// and yields no bytes; an odd last digit is ignored.
std::vector<uint8_t> Hex(std::string_view hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

ReplicationRecord Rec(RecordKind kind) {
  ReplicationRecord r;
  r.kind = kind;
  r.group.number = 4321;
  // Relies on the kinds from Value to Roles being contiguous. The later kinds carry no item on the
  // wire, so one set here would be lost and break the equality checks.
  if (kind >= RecordKind::Value && kind <= RecordKind::Roles) r.item = ItemIdOf("fieldReplicator");
  return r;
}

}  // namespace

// The worked example of the format documentation: one value of the text field "scoreText" in
// group 4321.
TEST(ReplicationCodec, WorkedExampleBytes) {
  ReplicationRecord r = Rec(RecordKind::Value);
  r.item = ItemIdOf("scoreText");
  r.number = 1;
  r.bytes = {'S', 'c', 'o', 'r', 'e', ':', ' ', '0', ' ', '-', ' ', '0'};
  const auto bytes = EncodeReplicationMessage(std::span(&r, 1), kSender);
  // In order: format version 01, head byte 01 (kind 1), group e121, four bytes of item id, value
  // version 01, length 0c (12) and the text. The group is a varint: 4321 = 33 * 128 + 97, so 0x61
  // with the continuation bit gives e1, then 0x21.
  EXPECT_EQ(ToHex(bytes), "0101e121f7fbd78e010c53636f72653a2030202d2030");
  auto decoded = DecodeReplicationMessage(bytes, kSender);
  ASSERT_TRUE(decoded) << decoded.error;
  ASSERT_EQ(decoded.message->size(), 1u);
  EXPECT_EQ(decoded.message->front(), r);
}

TEST(ReplicationCodec, EveryKindRoundTripsAndSpawnedGroupsDependOnTheSender) {
  std::vector<ReplicationRecord> records;
  // Kind k lands at index k - 1, which the indexes below depend on.
  for (int k = 1; k <= 10; ++k) records.push_back(Rec(static_cast<RecordKind>(k)));
  records[0].number = 300;
  records[0].bytes = {1, 2, 3};
  records[1].number = 7;
  // A length of 200 exceeds 127, so its varint takes two bytes.
  records[2].bytes = std::vector<uint8_t>(200, 0xAB);
  records[4].number = 2;
  records[4].role = Role::Observer;
  records[5].number = 2;
  records[5].granted = true;
  records[6].roles = {{kSender, Role::Authority}, {kOther, Role::Observer}};
  records[7].group = GroupId{kSender, 5};
  records[7].templateName = "Paddle";
  records[7].position = {0, 0, -1};
  records[7].rotation = {0, 0, 0, 1};
  records[7].role = Role::Authority;
  records[8].group = GroupId{kSender, 5};
  // Hello names no group, so the 4321 set by Rec must be cleared for the decoded record to compare
  // equal.
  records[9].group = {};
  records.push_back(Rec(RecordKind::Value));
  records.back().group = GroupId{kOther, 9};  // another peer's spawned object: the long form
  records.back().number = 1;

  const auto bytes = EncodeReplicationMessage(records, kSender);
  auto decoded = DecodeReplicationMessage(bytes, kSender);
  ASSERT_TRUE(decoded) << decoded.error;
  EXPECT_EQ(*decoded.message, records);
  EXPECT_EQ(EncodeReplicationMessage(*decoded.message, kSender), bytes);

  // The short form names the sender's own group: read from another sender it is that sender's.
  auto fromOther = DecodeReplicationMessage(EncodeReplicationMessage(std::span(&records[8], 1), kSender), kOther);
  ASSERT_TRUE(fromOther) << fromOther.error;
  EXPECT_EQ(fromOther.message->front().group.origin, kOther);
}

// Every kind its layout lists, with each described field at its sample, from each group form the
// kind allows: the record decodes to itself, re-encodes to the same bytes and has its name.
TEST(ReplicationCodec, EveryKindOfTheLayoutsRoundTripsFromItsDescription) {
  size_t kinds = 0;
  std::apply(
      [&](auto... layout) {
        auto check = [&](auto l) {
          using Layout = decltype(l);
          // The counter advances once per layout, so a gap, a duplicate or a swap in the tuple
          // fails here.
          EXPECT_EQ(static_cast<size_t>(Layout::kKind), ++kinds) << "layouts are listed in kind order";
          EXPECT_STREQ(RecordKindName(Layout::kKind), Layout::kName);
          std::vector<GroupId> groups = {{}};
          // One group for each wire form: the sender's own, another peer's, and a plain number
          // without an origin.
          if (Layout::kGroup) groups = {GroupId{kSender, 300}, GroupId{kOther, 9}, GroupId{{}, 4321}};
          for (const GroupId& group : groups) {
            if (Layout::kOwnGroup && group.origin != kSender) continue;
            ReplicationRecord r;
            r.kind = Layout::kKind;
            r.group = group;
            if (Layout::kItem) r.item = ItemIdOf("fieldReplicator");
            engine::wire::FillSamplesAs<Layout>(r);
            const auto bytes = EncodeReplicationMessage(std::span(&r, 1), kSender);
            auto decoded = DecodeReplicationMessage(bytes, kSender);
            // ASSERT returns from the check lambda only, so the remaining layouts are still
            // tested.
            ASSERT_TRUE(decoded) << Layout::kName << ": " << decoded.error;
            ASSERT_EQ(decoded.message->size(), 1u);
            EXPECT_EQ(decoded.message->front(), r) << Layout::kName;
            EXPECT_EQ(EncodeReplicationMessage(*decoded.message, kSender), bytes) << Layout::kName;
          }
        };
        (check(layout), ...);
      },
      ReplicationRecordLayouts{});
  // Hello is the highest kind, so this catches a layout missing from the end of the list, which
  // the order check alone would not see.
  EXPECT_EQ(kinds, static_cast<size_t>(RecordKind::Hello));
  EXPECT_STREQ(RecordKindName(static_cast<RecordKind>(11)), "?");
  ReplicationRecord unknown;
  unknown.kind = static_cast<RecordKind>(11);
  EXPECT_THROW(EncodeReplicationMessage(std::span(&unknown, 1), kSender), std::logic_error);
}

TEST(ReplicationCodec, RefusesBadMessagesWithTheReason) {
  ReplicationRecord value = Rec(RecordKind::Value);
  value.number = 1;
  value.bytes = {1, 2, 3, 4};
  const std::string good = ToHex(EncodeReplicationMessage(std::span(&value, 1), kSender));
  ReplicationRecord spawn = Rec(RecordKind::Spawn);
  spawn.group = GroupId{kSender, 1};
  spawn.templateName = "Ball";
  spawn.rotation = {0, 0, 0, 1};
  std::string spawnHex = ToHex(EncodeReplicationMessage(std::span(&spawn, 1), kSender));
  std::string nanSpawn = spawnHex;
  // Counts back from the end in hex digits: 2 for the role byte, then 8 for each of seven floats
  // (three of position, four of rotation), which lands on position x.
  nanSpawn.replace(nanSpawn.size() - 2 - 8 * 7, 8, "7fc00000");  // position x = NaN

  struct Case {
    const char* name;
    std::string hex;
    const char* fragment;
  };
  // The head byte holds the kind in its low four bits, the group form in the next two and reserved
  // bits on top: 0x31 is kind 1 with form 3. In the long varint the tenth byte has room for bit 63
  // alone, so 02 overflows. The padded one is 4321 with a needless zero byte. The oversize length
  // 818104 is 65665, refused before the missing bytes are noticed.
  const Case cases[] = {
      {"empty", "", "empty message"},
      {"version", "02" + good.substr(2), "unknown replication version 2"},
      {"no records", "01", "without records"},
      {"kind 0", "0100", "unknown record kind 0"},
      {"kind 11", "010b", "unknown record kind 11"},
      {"reserved bits", "0141", "reserved bits"},
      {"group form 3", "0131", "unknown group form 3"},
      {"truncated value", good.substr(0, good.size() - 2), "truncated"},
      {"truncated item", "0101e121aa", "truncated"},
      {"long varint",
       "0101808080808080808080"
       "02",
       "does not fit 64 bits"},
      {"padded varint", "0101e1a100", "shortest form"},
      {"oversize value", "0101e1216a2b0c9d0181810400", "above the limit"},
      {"bad role", "0105e1216a2b0c9d0103", "role 3"},
      {"bad claim result", "0106e1216a2b0c9d0102", "neither 0 nor 1"},
      {"hello with group", "011a01", "names a group"},
      {"spawn of another", "0128" + ToHex(kOther.Identifier.ToByteArray()) + "01", "another peer"},
      {"empty template", "0118010000", "template name is empty"},
      {"nan spawn", nanSpawn, "not a finite number"},
  };
  for (const auto& c : cases) {
    auto d = DecodeReplicationMessage(Hex(c.hex), kSender);
    EXPECT_FALSE(d) << c.name;
    // Matching the reason shows that the intended check fired, not an earlier one that also
    // refuses the bytes.
    EXPECT_NE(d.error.find(c.fragment), std::string::npos) << c.name << ": " << d.error;
  }
}

TEST(ReplicationValues, VectorsAreBigEndianAndRefuseBadBytes) {
  std::vector<uint8_t> bytes;
  ReplicationValue<engine::Vector3>::Write({1, 0, -2.5f}, bytes);
  EXPECT_EQ(ToHex(bytes), "3f80000000000000c0200000");
  std::string error;
  EXPECT_EQ(*ReplicationValue<engine::Vector3>::Read(bytes, error), (engine::Vector3{1, 0, -2.5f}));
  EXPECT_FALSE(ReplicationValue<engine::Vector3>::Read(std::span(bytes).first(11), error));
  EXPECT_NE(error.find("11 bytes"), std::string::npos);
  // 7f800000 is infinity; the length is right, so only the finiteness check can refuse it.
  EXPECT_FALSE(ReplicationValue<engine::Vector3>::Read(Hex("7f80000000000000c0200000"), error));
  EXPECT_NE(error.find("finite"), std::string::npos);
  // c3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte.
  EXPECT_FALSE(ReplicationValue<std::string>::Read(Hex("c328"), error));
  EXPECT_FALSE(ReplicationValue<uint8_t>::Read(Hex("0102"), error));
}

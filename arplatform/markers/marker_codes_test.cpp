/*
 * Pins down the Base64 codec and the record layout built on it, first each alone and then joined
 * through EncodeMarkerText and DecodeMarkerText. Valid input must survive a round trip, and
 * refused input must give the expected reason. The refusal tables match fragments of the error
 * messages, so rewording a message or changing the order of the checks can break them.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "arplatform/markers/base64.h"
#include "arplatform/markers/basic_metadata_serializer.h"

namespace arplatform {
namespace {

// A C string passed here ends at its first zero byte, so the tables cannot hold one. The test of
// all byte values covers zero.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, KnownTextsOfEveryPaddingLength) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}};
  // The last case reaches the alphabet's end: 0xFB 0xFF splits into 62, 63 and 60, which are '+',
  // '/' and '8'.
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(Bytes(c.bytes)), c.text);
    std::vector<uint8_t> back;
    std::string why;
    ASSERT_TRUE(DecodeBase64(c.text, back, why)) << c.text << ": " << why;
    EXPECT_EQ(back, Bytes(c.bytes));
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  // These lengths leave 2, 0 and 1 bytes after the full groups of three, so each padding form
  // meets the long input.
  for (size_t n : {size_t{254}, size_t{255}, size_t{256}}) {
    std::span<const uint8_t> part(all.data(), n);
    std::vector<uint8_t> back;
    std::string why;
    ASSERT_TRUE(DecodeBase64(EncodeBase64(part), back, why)) << why;
    EXPECT_TRUE(std::equal(part.begin(), part.end(), back.begin(), back.end()));
  }
}

TEST(Base64, RefusesTextsThatAreNotStrictBase64) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {{"Zm9", "multiple of 4"}, {"Zm9v\n", "multiple of 4"}, {"Zm 9", "outside the Base64 alphabet at offset 2"},
               {"Zg=v", "after the '=' padding at offset 3"}, {"Zg==Zm9v", "misplaced '=' at offset 2"},
               {"=m9v", "misplaced '=' at offset 0"},
               {"Zh==", "bits that no byte uses"}, {"Zm9=", "bits that no byte uses"}, {"Zm-_", "outside"}};
  // "Zm9v\n" has five characters, so its length is refused before the line break is looked at,
  // while "Zm 9" has four and fails on the blank itself.
  for (const auto& c : cases) {
    // Starts with content, so that the final check proves a refusal empties it.
    std::vector<uint8_t> back{1, 2};
    std::string why;
    EXPECT_FALSE(DecodeBase64(c.text, back, why)) << c.text;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << ": " << why;
    EXPECT_TRUE(back.empty());
  }
}

MarkerMetadata HelloRecord() {
  return {.sessionIdentifier = "0f8fad5b-d9cb-469f-a165-70867728950e", .source = MarkerSource::Device,
          .data = Bytes("Hello world.")};
}

TEST(BasicMetadataSerializer, WritesTheDocumentedLayout) {
  const auto bytes = BasicMetadataSerializer::Serialize(HelloRecord());
  ASSERT_EQ(bytes.size(), 5u + 36 + 12);
  EXPECT_EQ(bytes[0], 1);   // version
  EXPECT_EQ(bytes[1], 1);   // shown on a device
  EXPECT_EQ(bytes[2], 36);  // identifier length
  EXPECT_EQ(std::string(bytes.begin() + 3, bytes.begin() + 39), "0f8fad5b-d9cb-469f-a165-70867728950e");
  // The length 12 is stored high byte first at 3 + 36 = 39, which puts the data at 41.
  EXPECT_EQ(bytes[39], 0);
  EXPECT_EQ(bytes[40], 12);
  EXPECT_EQ(std::string(bytes.begin() + 41, bytes.end()), "Hello world.");
}

TEST(BasicMetadataSerializer, RoundTripsThroughTheCodeText) {
  // The second record has a two-byte UTF-8 character and no data, and the third fills both the
  // identifier and the data to their limits.
  for (MarkerMetadata record :
       {HelloRecord(), MarkerMetadata{.sessionIdentifier = "Zimmer \xc3\xbc", .source = MarkerSource::Stationary, .data = {}},
        MarkerMetadata{.sessionIdentifier = std::string(255, 'x'), .data = std::vector<uint8_t>(1024, 0xAB)}}) {
    MarkerMetadata back;
    std::string why;
    ASSERT_TRUE(DecodeMarkerText(EncodeMarkerText(record), back, why)) << why;
    EXPECT_EQ(back, record);
  }
}

TEST(BasicMetadataSerializer, RefusesRecordsBeyondTheLayout) {
  EXPECT_THROW(BasicMetadataSerializer::Serialize({.sessionIdentifier = "", .data = {}}), std::invalid_argument);
  // Each length is one above its limit, so the bounds themselves stay allowed.
  EXPECT_THROW(BasicMetadataSerializer::Serialize({.sessionIdentifier = std::string(256, 'x'), .data = {}}), std::invalid_argument);
  EXPECT_THROW(BasicMetadataSerializer::Serialize({.sessionIdentifier = "a", .data = std::vector<uint8_t>(1025)}),
               std::invalid_argument);
}

TEST(BasicMetadataSerializer, RefusesBytesThatAreNotARecord) {
  const auto good = BasicMetadataSerializer::Serialize(HelloRecord());
  // Changes one byte in a copy, so each case differs from a valid record in a single place.
  auto with = [&](size_t at, uint8_t value) {
    auto b = good;
    b[at] = value;
    return b;
  };
  const std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  auto extra = good;
  extra.push_back(0);
  auto hugeData = good;
  // 0x0401 is 1025. The data limit is checked before the total size, so the reason names the data
  // and not the missing bytes.
  hugeData[39] = 0x04, hugeData[40] = 0x01;
  const struct {
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {{{}, "expected at least 5 bytes, got 0"},
               {with(0, 2), "unknown layout version 2"},
               {with(1, 0), "unknown source 0"},
               {with(2, 0), "empty session identifier"},
               {with(2, 200), "expected at least 205 bytes"},
               {with(3, 0xC0), "not UTF-8"},
               {truncated, "expected 53 bytes, got 52"},
               {extra, "expected 53 bytes, got 54"},
               {hugeData, "data of 1025 bytes"}};
  // An identifier length of 200 asks for 205 bytes where only 53 exist, and 0xC0 can never occur
  // in valid UTF-8.
  for (const auto& c : cases) {
    MarkerMetadata record;
    std::string why;
    EXPECT_FALSE(BasicMetadataSerializer::Deserialize(c.bytes, record, why)) << c.reason;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(BasicMetadataSerializer, CodeTextsOfOtherContentAreRefusedWithTheirReason) {
  MarkerMetadata record;
  std::string why;
  // The address has 24 characters, a multiple of 4, so it passes the length check and fails at the
  // ':'.
  EXPECT_FALSE(DecodeMarkerText("https://example.org/menu", record, why));
  EXPECT_EQ(why.rfind("not Base64: ", 0), 0u) << why;
  const std::string text = EncodeMarkerText(HelloRecord());
  // Dropping a whole group leaves 68 characters of valid Base64 but only 51 of the 53 bytes, so
  // the refusal comes from the record layout.
  EXPECT_FALSE(DecodeMarkerText(text.substr(0, text.size() - 4), record, why));
  EXPECT_EQ(why.rfind("marker metadata: ", 0), 0u) << why;
}

}  // namespace
}  // namespace arplatform

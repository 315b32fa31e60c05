/*
 * Checks the text and byte forms of an identifier against each other, the rejection of malformed
 * input, and the properties of generated identifiers. Generated ones are compared as text, so
 * printing and parsing are exercised as well.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/guid.h"
#include "engine/core/random.h"

using namespace engine;

TEST(Guid, TextFormAndByteLayout) {
  auto g = Guid::Parse("00112233-4455-6677-8899-AABBCCDDEEFF");
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->ToString(), "00112233-4455-6677-8899-aabbccddeeff");
  // The first three groups appear byte-reversed because they are little-endian fields; the last
  // eight bytes keep their text order.
  const std::array<uint8_t, 16> expected{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                         0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  EXPECT_EQ(g->ToByteArray(), expected);
  EXPECT_EQ(Guid::FromBytes(expected), *g);
}

TEST(Guid, ParseRejectsMalformedText) {
  // After the empty text come one digit too few, a wrong separator, a hyphen one place early at
  // the correct total length, and a non-hex first digit.
  const char* bad[] = {"", "00112233-4455-6677-8899-aabbccddeef", "00112233-4455-6677-8899_aabbccddeeff",
                       "0011223-34455-6677-8899-aabbccddeeff", "g0112233-4455-6677-8899-aabbccddeeff"};
  for (const char* text : bad) EXPECT_FALSE(Guid::Parse(text).has_value()) << text;
  EXPECT_TRUE(Guid::Parse("00112233445566778899aabbccddeeff").has_value());
  uint8_t three[3] = {1, 2, 3};
  EXPECT_FALSE(Guid::FromBytes(three, 3).has_value());
}

TEST(Guid, NewGuidsAreDistinctVersion4AndRoundTrip) {
  std::set<std::string> seen;
  Random random(7);
  for (int i = 0; i < 200; ++i) {
    // Odd rounds draw from the entropy source, even rounds from the seeded generator.
    Guid g = i % 2 ? Guid::NewGuid() : Guid::NewGuid(random);
    std::string text = g.ToString();
    EXPECT_EQ(text.size(), 36u);
    // Index 14 is the first digit of the third group, where the version stands.
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(Guid::Parse(text), g);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 200u);
  Random r1(9), r2(9);
  EXPECT_EQ(Guid::NewGuid(r1), Guid::NewGuid(r2));
}

/*
 * Pins the exact bytes of both byte orders and the reader's rules for failure. One value of each
 * numeric kind is written and compared as hex text, and the little-endian bytes are then read
 * back; the other tests drive a short read and a mix of text, view, GUID and rest. Reads must
 * repeat the order of the writes, since nothing in the bytes marks a type or a length.
 */
#include "engine/core/byte_io.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) s += {digits[b >> 4], digits[b & 15]};
  return s;
}

template <std::endian Order>
std::vector<uint8_t> WriteAll() {
  std::vector<uint8_t> out;
  ByteWriter<Order> w(out);
  // The unsigned values run through the bytes 01 to 0f without a repeat, so a swapped or lost byte
  // shows in the hex text.
  w.U8(0x01);
  w.U16(0x0203);
  w.U32(0x04050607);
  w.U64(0x08090a0b0c0d0e0full);
  w.I16(-2);
  w.I64(-3);
  // Exact in binary, so the test may compare with ==: -1.25 × 2 has sign 1, exponent 128 and
  // fraction .25, which gives c0200000.
  w.F32(-2.5f);
  return out;
}

TEST(ByteIO, EachOrderWritesItsBytesAndReadsThemBack) {
  EXPECT_EQ(Hex(WriteAll<std::endian::big>()),
            "01"
            "0203"
            "04050607"
            "08090a0b0c0d0e0f"
            "fffe"
            "fffffffffffffffd"
            "c0200000");
  EXPECT_EQ(Hex(WriteAll<std::endian::little>()),
            "01"
            "0302"
            "07060504"
            "0f0e0d0c0b0a0908"
            "feff"
            "fdffffffffffffff"
            "000020c0");

  const auto bytes = WriteAll<std::endian::little>();
  LittleEndianReader r(bytes);
  uint8_t a = 0;
  uint16_t b = 0;
  uint32_t c = 0;
  uint64_t d = 0;
  int16_t e = 0;
  int64_t f = 0;
  float g = 0;
  ASSERT_TRUE(r.U8(a) && r.U16(b, "b") && r.U32(c, "c") && r.U64(d, "d") && r.I16(e, "e") && r.I64(f, "f") &&
              r.F32(g, "g"));
  EXPECT_EQ(a, 0x01);
  EXPECT_EQ(b, 0x0203);
  EXPECT_EQ(c, 0x04050607u);
  EXPECT_EQ(d, 0x08090a0b0c0d0e0full);
  EXPECT_EQ(e, -2);
  EXPECT_EQ(f, -3);
  EXPECT_EQ(g, -2.5f);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_FALSE(r.Failed());
}

TEST(ByteIO, AShortReadFailsOnceAndSaysWhereAndTheFirstErrorStays) {
  const std::vector<uint8_t> bytes = {1, 2, 3};
  BigEndianReader r(bytes, "the file");
  uint16_t x = 0;
  uint32_t y = 0;
  ASSERT_TRUE(r.U16(x, "the count"));
  // The count took two of the three bytes, so one is left where four are needed.
  EXPECT_FALSE(r.U32(y, "the size"));
  EXPECT_EQ(r.Error(), "truncated: the size needs 4 bytes at offset 2 but the file has 3");
  EXPECT_EQ(r.Offset(), 2u);  // nothing consumed by the failed read
  uint8_t z = 0;
  EXPECT_FALSE(r.U8(z));  // a failed reader reads nothing more, though a byte is left
  EXPECT_FALSE(r.Fail("a later reason"));
  EXPECT_EQ(r.Error(), "truncated: the size needs 4 bytes at offset 2 but the file has 3");
  BigEndianReader fresh(bytes);
  EXPECT_FALSE(fresh.Require(4, "four bytes"));
  EXPECT_NE(fresh.Error().find("but the frame has 3"), std::string::npos);
}

TEST(ByteIO, TextsViewsGuidsAndTheRest) {
  const Guid id = Guid::NewGuid();
  std::vector<uint8_t> out;
  BigEndianWriter w(out);
  w.Raw(std::string_view("abc"));
  w.Id(id);
  w.Raw(std::vector<uint8_t>{9, 8, 7});
  // 3 text bytes, 16 for the GUID and 3 raw ones.
  EXPECT_EQ(w.Size(), 22u);
  BigEndianReader r(out);
  std::string text;
  Guid back;
  std::span<const uint8_t> view;
  std::vector<uint8_t> rest;
  // Text stops after "ab" and the view takes the "c", so the GUID starts at offset 3 and the rest
  // at 19. The view points into `out`, which must stay unchanged while it is used.
  ASSERT_TRUE(r.Text(2, text, "text") && r.View(1, view, "view") && r.Id(back, "id"));
  r.Rest(rest);
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(view[0], 'c');
  EXPECT_EQ(back, id);
  EXPECT_EQ(rest, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(r.Remaining(), 0u);
}

}  // namespace
}  // namespace engine

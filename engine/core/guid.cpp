/*
 * Creates, parses and prints 128-bit identifiers. Both generators fill sixteen bytes and pass them
 * through FromRandomBytes, which stamps the version and variant bits before FromBytes assembles
 * the fields. Two byte orders meet here: text carries each field most significant digit first,
 * while FromBytes and ToByteArray keep a, b and c little-endian. Bytes taken in text order must
 * therefore not be handed to FromBytes.
 */
#include "engine/core/guid.h"

#include <cstdio>
#include <random>

#include "engine/core/random.h"

namespace engine {

namespace {

// Field c is little-endian in bytes 6 and 7, so its high byte is bytes[7]; stamping bytes[6] would
// put the version in the wrong digit. For example 0xAB becomes 0x4B, and the third text group then
// starts with 4.
Guid FromRandomBytes(std::array<uint8_t, 16> bytes) {
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);  // version 4 in the high nibble of field c
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Guid::FromBytes(bytes);
}

// The -1 for a character that is no hex digit is what Parse tests to reject the text.
int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

Guid Guid::NewGuid() {
  // One device per thread, so concurrent callers share no generator state.
  static thread_local std::random_device device;
  std::array<uint8_t, 16> bytes{};
  for (size_t i = 0; i < 16; i += 4) {
    uint32_t v = device();
    for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(v >> (8 * k));
  }
  return FromRandomBytes(bytes);
}

Guid Guid::NewGuid(Random& random) {
  std::array<uint8_t, 16> bytes{};
  // The upper bound is exclusive, so 256 is needed to reach byte value 255.
  for (auto& b : bytes) b = static_cast<uint8_t>(random.Range(0, 256));
  return FromRandomBytes(bytes);
}

std::optional<Guid> Guid::Parse(std::string_view text) {
  std::string digits;
  if (text.size() == 36) {
    for (size_t i = 0; i < 36; ++i) {
      bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
      // Fails both when a hyphen is missing from one of the four positions and when one stands
      // anywhere else.
      if (hyphen != (text[i] == '-')) return std::nullopt;
      if (!hyphen) digits.push_back(text[i]);
    }
  } else if (text.size() == 32) {
    digits = std::string(text);
  } else {
    return std::nullopt;
  }
  std::array<uint8_t, 16> be{};  // the bytes in text order
  for (size_t i = 0; i < 16; ++i) {
    int hi = HexValue(digits[2 * i]);
    int lo = HexValue(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    be[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  Guid g;
  // The text order is big-endian: "00112233" gives a = 0x00112233, whereas FromBytes would read
  // the same four bytes as 0x33221100.
  g.a = (uint32_t(be[0]) << 24) | (uint32_t(be[1]) << 16) | (uint32_t(be[2]) << 8) | be[3];
  g.b = static_cast<uint16_t>((be[4] << 8) | be[5]);
  g.c = static_cast<uint16_t>((be[6] << 8) | be[7]);
  for (size_t i = 0; i < 8; ++i) g.d[i] = be[8 + i];
  return g;
}

Guid Guid::FromBytes(const std::array<uint8_t, 16>& bytes) {
  Guid g;
  g.a = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
  g.b = static_cast<uint16_t>(bytes[4] | (bytes[5] << 8));
  g.c = static_cast<uint16_t>(bytes[6] | (bytes[7] << 8));
  for (size_t i = 0; i < 8; ++i) g.d[i] = bytes[8 + i];
  return g;
}

std::optional<Guid> Guid::FromBytes(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size != 16) return std::nullopt;
  std::array<uint8_t, 16> arr{};
  for (size_t i = 0; i < 16; ++i) arr[i] = bytes[i];
  return FromBytes(arr);
}

std::array<uint8_t, 16> Guid::ToByteArray() const {
  std::array<uint8_t, 16> out{};
  for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(a >> (8 * k));
  out[4] = static_cast<uint8_t>(b);
  out[5] = static_cast<uint8_t>(b >> 8);
  out[6] = static_cast<uint8_t>(c);
  out[7] = static_cast<uint8_t>(c >> 8);
  for (size_t i = 0; i < 8; ++i) out[8 + i] = d[i];
  return out;
}

std::string Guid::ToString() const {
  // 36 characters and the terminating zero.
  char buf[37];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", a, b, c, d[0], d[1], d[2], d[3],
                d[4], d[5], d[6], d[7]);
  return buf;
}

}  // namespace engine

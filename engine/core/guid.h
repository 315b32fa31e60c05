// 128-bit identifier in the usual layout: a 32-bit field, two 16-bit fields and eight single
// bytes, in the order of the text form. The 16-byte form stores the three multi-byte fields
// little-endian, then the eight bytes as they stand. Text: 36 characters, hyphenated, lower case.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Random;

struct Guid {
  uint32_t a = 0;
  uint16_t b = 0;
  uint16_t c = 0;
  std::array<uint8_t, 8> d{};

  static Guid Empty() { return {}; }
  // Random version-4 identifier from the process's entropy source.
  static Guid NewGuid();
  // Random version-4 identifier from a seedable source, for deterministic runs.
  static Guid NewGuid(Random& random);
  // Accepts the 36-character hyphenated form (any case) and the 32-digit form; nullopt otherwise.
  static std::optional<Guid> Parse(std::string_view text);
  static Guid FromBytes(const std::array<uint8_t, 16>& bytes);
  // `bytes` must hold 16 bytes; nullopt for any other size.
  static std::optional<Guid> FromBytes(const uint8_t* bytes, size_t size);

  std::array<uint8_t, 16> ToByteArray() const;
  std::string ToString() const;
  bool IsEmpty() const { return *this == Guid{}; }

  bool operator==(const Guid&) const = default;
  auto operator<=>(const Guid&) const = default;
};

}  // namespace engine

template <>
struct std::hash<engine::Guid> {
  size_t operator()(const engine::Guid& g) const noexcept {
    auto bytes = g.ToByteArray();
    uint64_t lo = 0, hi = 0;
    for (int i = 0; i < 8; ++i) lo = (lo << 8) | bytes[i];
    for (int i = 8; i < 16; ++i) hi = (hi << 8) | bytes[i];
    return static_cast<size_t>(lo ^ (hi * 0x9E3779B97F4A7C15ULL));
  }
};

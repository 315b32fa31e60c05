// SHA-256 (FIPS 180-4), incremental: feature downloads hash each file as its bytes arrive.
//
//   Sha256 h;
//   h.Update(bytes);            // any number of times
//   std::string hex = h.HexDigest();   // 64 lower-case hex digits; ends the hash
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace arplatform {

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const uint8_t> bytes);
  std::array<uint8_t, 32> Digest();
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);
  std::array<uint32_t, 8> _state;
  std::array<uint8_t, 64> _buffer{};
  size_t _buffered = 0;
  uint64_t _length = 0;  // bytes
};

}  // namespace arplatform

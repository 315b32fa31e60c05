/*
 * Converts between bytes and Base64 text in groups of three bytes and four characters, each held
 * as a 24-bit number. Both directions use one alphabet: the encoder indexes it, and the decoder
 * uses a reverse table built from it at compile time.
 */
#include "arplatform/markers/base64.h"

#include <array>

namespace arplatform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeReverse() {
  std::array<int8_t, 256> table{};
  // -1 marks characters outside the alphabet. '=' is among them, so the decoder must test for
  // padding before it looks a character up.
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kReverse = MakeReverse();

}  // namespace

std::string EncodeBase64(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: "f" is 0x66, giving 0x660000, whose top sixes are 25 and
    // 32, so "Zg==".
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool DecodeBase64(std::string_view text, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  // Empty text passes and decodes to no bytes.
  if (text.size() % 4 != 0) {
    error = "the length " + std::to_string(text.size()) + " is not a multiple of 4";
    return false;
  }
  bytes.reserve(text.size() / 4 * 3);
  for (size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    int padding = 0;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[group + k];
      if (c == '=' && last && k >= 2) {
        ++padding;
        // Shifting for padding too keeps the first byte at bit 16.
        v <<= 6;
        continue;
      }
      const int8_t d = kReverse[static_cast<uint8_t>(c)];
      if (d < 0 || padding > 0) {
        const std::string at = " at offset " + std::to_string(group + k);
        error = c == '=' ? "a misplaced '='" + at
                : padding > 0 ? "a character after the '=' padding" + at
                              : "a character outside the Base64 alphabet" + at;
        bytes.clear();
        return false;
      }
      v = (v << 6) | static_cast<uint32_t>(d);
    }
    // "Zh==" gives 0x661000: the bits 0x1000 lie below the only byte, so it is refused.
    if ((padding == 1 && (v & 0xFF) != 0) || (padding == 2 && (v & 0xFFFF) != 0)) {
      error = "the last character carries bits that no byte uses";
      bytes.clear();
      return false;
    }
    bytes.push_back(static_cast<uint8_t>(v >> 16));
    if (padding < 2) bytes.push_back(static_cast<uint8_t>(v >> 8));
    if (padding < 1) bytes.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

}  // namespace arplatform

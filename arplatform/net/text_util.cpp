/*
 * Validates UTF-8 by decoding it sequence by sequence, and renders raw bytes as escaped or
 * hexadecimal text.
 */
#include "arplatform/net/text_util.h"

#include <cstdint>

namespace arplatform::net {

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid; testing this first also keeps the loop
    // below within bounds.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<uint8_t>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
      // 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Indexed by sequence length: the smallest code point that needs that many bytes. C0 AF
    // decodes to 0x2F, below the 0x80 for two bytes, so it is refused as overlong.
    static constexpr uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string Printable(std::span<const uint8_t> bytes, size_t maxChars) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  const size_t n = bytes.size() < maxChars ? bytes.size() : maxChars;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    // Quotes and backslashes are escaped too, so a quote among the bytes cannot pass for the
    // closing one.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 0xF]);
    }
  }
  out += "\"";
  if (bytes.size() > maxChars) out += "\xE2\x80\xA6";
  return out;
}

std::string Printable(std::string_view text, size_t maxChars) {
  return Printable(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), maxChars);
}

std::string ToHex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

}  // namespace arplatform::net

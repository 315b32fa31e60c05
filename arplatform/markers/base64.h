// Base64 (the standard alphabet with '+' and '/', padded with '=') for marker codes: a marker's
// serialized metadata travels as the Base64 text that its QR code carries.
//
// Decoding is strict, so each byte string has exactly one text form: the length must be a
// multiple of four, '=' may only pad the last group, no blanks or line breaks, and the unused
// bits of the last character must be zero. Anything else is refused with a reason.
//
//   std::string text = EncodeBase64(bytes);
//   std::vector<uint8_t> back; std::string why;
//   if (!DecodeBase64(text, back, why)) log("bad code: " + why);
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace arplatform {

std::string EncodeBase64(std::span<const uint8_t> bytes);
// False with `error` set (and `bytes` emptied) when `text` is not strict Base64.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace arplatform

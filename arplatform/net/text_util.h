// Small text helpers for bytes that come from the network.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace arplatform::net {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);
// The bytes as a quoted, single-line text for log lines: printable ASCII as it stands, anything
// else as \xNN, cut after `maxChars` source bytes with "…" appended.
std::string Printable(std::span<const uint8_t> bytes, size_t maxChars = 64);
std::string Printable(std::string_view text, size_t maxChars = 64);
// Lower-case hexadecimal digits of the bytes, two per byte.
std::string ToHex(std::span<const uint8_t> bytes);

}  // namespace arplatform::net

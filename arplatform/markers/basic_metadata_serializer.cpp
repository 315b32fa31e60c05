/*
 * Writes a record as a compact byte sequence and reads it back, with Base64 as the outer text
 * form. Serialize reports a bad record by exception, while decoding returns false with a reason,
 * since scanned text may be anything. Both directions enforce the same length bounds and sources.
 */
#include "arplatform/markers/basic_metadata_serializer.h"

#include <stdexcept>

#include "arplatform/markers/base64.h"
#include "arplatform/net/text_util.h"

namespace arplatform {

std::vector<uint8_t> BasicMetadataSerializer::Serialize(const MarkerMetadata& record) {
  // The checks come before any byte is written, because the narrowing casts below rely on them:
  // the identifier's length must fit one byte.
  const size_t n = record.sessionIdentifier.size();
  if (n == 0 || n > kMarkerMaxIdentifierBytes)
    throw std::invalid_argument("The session identifier must have 1 to 255 bytes.");
  if (record.data.size() > kMarkerMaxDataBytes) throw std::invalid_argument("The data must have at most 1024 bytes.");
  if (record.source != MarkerSource::Device && record.source != MarkerSource::Stationary)
    throw std::invalid_argument("Unknown marker source.");
  std::vector<uint8_t> out;
  // The 5 covers version, source, identifier length and two data length bytes.
  out.reserve(5 + n + record.data.size());
  out.push_back(kMarkerMetadataVersion);
  out.push_back(static_cast<uint8_t>(record.source));
  out.push_back(static_cast<uint8_t>(n));
  out.insert(out.end(), record.sessionIdentifier.begin(), record.sessionIdentifier.end());
  // High byte first: 1024 is written as 0x04, 0x00.
  out.push_back(static_cast<uint8_t>(record.data.size() >> 8));
  out.push_back(static_cast<uint8_t>(record.data.size() & 0xFF));
  out.insert(out.end(), record.data.begin(), record.data.end());
  return out;
}

bool BasicMetadataSerializer::Deserialize(std::span<const uint8_t> bytes, MarkerMetadata& record, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = "marker metadata: " + why;
    return false;
  };
  if (bytes.size() < 5) return fail("expected at least 5 bytes, got " + std::to_string(bytes.size()));
  if (bytes[0] != kMarkerMetadataVersion) return fail("unknown layout version " + std::to_string(bytes[0]));
  if (bytes[1] != static_cast<uint8_t>(MarkerSource::Device) && bytes[1] != static_cast<uint8_t>(MarkerSource::Stationary))
    return fail("unknown source " + std::to_string(bytes[1]));
  const size_t n = bytes[2];
  if (n == 0) return fail("empty session identifier");
  // Must precede the reads below, since the data length sits at offsets 3 + n and 4 + n.
  if (bytes.size() < 5 + n) return fail("expected at least " + std::to_string(5 + n) + " bytes, got " + std::to_string(bytes.size()));
  const std::string identifier(reinterpret_cast<const char*>(bytes.data() + 3), n);
  if (!net::IsValidUtf8(identifier)) return fail("the session identifier is not UTF-8");
  const size_t m = (size_t{bytes[3 + n]} << 8) | bytes[4 + n];
  if (m > kMarkerMaxDataBytes) return fail("data of " + std::to_string(m) + " bytes, at most 1024 allowed");
  if (bytes.size() != 5 + n + m)
    return fail("expected " + std::to_string(5 + n + m) + " bytes, got " + std::to_string(bytes.size()));
  // The record is written only after the last check, so a failure leaves the caller's record as it
  // was.
  record.sessionIdentifier = identifier;
  record.source = static_cast<MarkerSource>(bytes[1]);
  record.data.assign(bytes.begin() + static_cast<ptrdiff_t>(5 + n), bytes.end());
  return true;
}

// The largest record has 5 + 255 + 1024 = 1284 bytes, giving 1712 characters. Serialize's
// exception passes through to the caller.
std::string EncodeMarkerText(const MarkerMetadata& record) { return EncodeBase64(BasicMetadataSerializer::Serialize(record)); }

bool DecodeMarkerText(std::string_view text, MarkerMetadata& record, std::string& error) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!DecodeBase64(text, bytes, why)) {
    error = "not Base64: " + why;
    return false;
  }
  return BasicMetadataSerializer::Deserialize(bytes, record, error);
}

}  // namespace arplatform

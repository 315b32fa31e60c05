// BasicMetadataSerializer: the byte layout of a MarkerMetadata record, the platform's default
// for marker codes. A code's text is the Base64 form of these bytes.
//
// | offset | size | content                                                  |
// |--------|------|----------------------------------------------------------|
// | 0      | 1    | layout version, 1                                        |
// | 1      | 1    | source: 1 a device's screen, 2 a stationary marker       |
// | 2      | 1    | n, the identifier's length in bytes (1 to 255)           |
// | 3      | n    | session identifier, UTF-8                                |
// | 3 + n  | 2    | m, the data's length in bytes, big-endian (0 to 1024)    |
// | 5 + n  | m    | data                                                     |
//
// Decoding is strict: another version or source, an empty identifier or one that is not UTF-8,
// a length beyond its bound, and missing or extra bytes are refused with a reason.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "arplatform/markers/marker_metadata.h"

namespace arplatform {

inline constexpr uint8_t kMarkerMetadataVersion = 1;
inline constexpr size_t kMarkerMaxIdentifierBytes = 255;
inline constexpr size_t kMarkerMaxDataBytes = 1024;

class BasicMetadataSerializer {
 public:
  // Throws std::invalid_argument when the record breaks the layout's bounds.
  static std::vector<uint8_t> Serialize(const MarkerMetadata& record);
  // False with `error` set ("marker metadata: expected 41 bytes, got 12") when the bytes are not
  // a record of this layout.
  static bool Deserialize(std::span<const uint8_t> bytes, MarkerMetadata& record, std::string& error);
};

// Base64 text of the serialized record: the content of a marker's QR code.
std::string EncodeMarkerText(const MarkerMetadata& record);
// The reverse, with a reason ("not Base64: ...", "marker metadata: ...") when it fails.
bool DecodeMarkerText(std::string_view text, MarkerMetadata& record, std::string& error);

}  // namespace arplatform

// MarkerMetadata: what a marker code carries: the networking session a scanner joins, where the
// code is shown, and free application data. BasicMetadataSerializer turns it into the bytes whose
// Base64 text is the content of the QR code; the text form is for log lines.
//
//   MarkerMetadata record{.sessionIdentifier = id, .source = MarkerSource::Device,
//                         .data = {'H', 'i'}};
//   log("code: " + record.ToString());
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arplatform {

enum class MarkerSource : uint8_t {
  Device = 1,      // shown on a device's screen (its pose follows that device)
  Stationary = 2,  // a printed marker that stays where it is
};

const char* ToString(MarkerSource source);

struct MarkerMetadata {
  std::string sessionIdentifier;  // UTF-8 text; its bytes name the networking session
  MarkerSource source = MarkerSource::Device;
  std::vector<uint8_t> data;

  // "MarkerMetadata(SessionIdentifier: ..., Source: Device, Data: 12 bytes)"
  std::string ToString() const;
  bool operator==(const MarkerMetadata&) const = default;
};

}  // namespace arplatform

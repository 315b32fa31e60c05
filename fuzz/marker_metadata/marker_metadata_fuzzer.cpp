// libFuzzer target for the marker decoders: any QR text must decode to a record or a reason, any
// bytes to a record (or the host's code geometry) or a reason, never crash or read out of bounds.
// Decoding is strict, so a text that decodes must encode back to exactly the same text, and bytes
// that decode must encode back to the same bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "arplatform/markers/base64.h"
#include "arplatform/markers/basic_metadata_serializer.h"
#include "arplatform/markers/marker_geometry.h"

using namespace arplatform;

namespace {

void WriteSeeds(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec) || !std::filesystem::is_empty(dir, ec)) return;
  const MarkerMetadata records[] = {
      {.sessionIdentifier = "0f8fad5b-d9cb-469f-a165-70867728950e",
       .source = MarkerSource::Device,
       .data = {'H', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '.'}},
      {.sessionIdentifier = "room", .source = MarkerSource::Stationary, .data = {}},
  };
  int n = 0;
  for (const auto& r : records) {
    const std::string text = EncodeMarkerText(r);
    std::ofstream(dir / ("seed-" + std::to_string(n++)), std::ios::binary) << text;
    const auto bytes = BasicMetadataSerializer::Serialize(r);
    std::ofstream(dir / ("seed-" + std::to_string(n++)), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const MarkerGeometry square{{engine::Vector3{-0.02f, -0.03f, -0.008f}, {0.02f, -0.03f, -0.008f},
                               {0.02f, -0.07f, -0.008f}, {-0.02f, -0.07f, -0.008f}}};
  const auto geometry = EncodeMarkerGeometry(square);
  std::ofstream(dir / ("seed-" + std::to_string(n++)), std::ios::binary)
      .write(reinterpret_cast<const char*>(geometry.data()), static_cast<std::streamsize>(geometry.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = std::getenv("MARKER_FUZZ_SEEDS")) WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  MarkerMetadata record;
  std::string error;
  if (DecodeMarkerText(text, record, error)) {
    if (EncodeMarkerText(record) != text) std::abort();
  } else if (error.empty()) {
    std::abort();  // a refusal must say why
  }
  // The same input as raw record bytes.
  MarkerMetadata raw;
  error.clear();
  if (BasicMetadataSerializer::Deserialize({data, size}, raw, error)) {
    const auto again = BasicMetadataSerializer::Serialize(raw);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  MarkerGeometry geometry;
  error.clear();
  if (DecodeMarkerGeometry({data, size}, geometry, error)) {
    const auto again = EncodeMarkerGeometry(geometry);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}

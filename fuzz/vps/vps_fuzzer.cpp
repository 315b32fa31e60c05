// libFuzzer target for the positioning service's decoders: localize requests, replies and
// refusals (HTTP bodies) and map files. Any input must decode or be refused with
// VpsProtocolError / VpsMapError, never crash or read out of bounds; whatever decodes must encode
// and decode again to the same content. The first byte picks the decoder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "arplatform/localization/vps_map.h"
#include "arplatform/localization/vps_protocol.h"

using namespace arplatform;
using namespace arplatform::localization;

namespace {

// The first byte of an input routes the rest to one decoder. What decodes as a request or reply is
// encoded, decoded again and compared by selected fields, while a map must encode back to
// identical bytes. Only the first decode may refuse its input: an exception while encoding or
// decoding again escapes and ends the run as a finding. The seeds carry the same leading byte, so
// each starts in its own decoder.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "round trip differs: %s\n", what);
    std::abort();
  }
}

void WriteSeeds(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec) || !std::filesystem::is_empty(dir, ec)) return;
  LocalizeRequest request;
  request.mapIdentifier = "living_room_sofa";
  request.intrinsics = {500, 500, 4, 3, 8, 6};
  request.gray.assign(48, 128);
  LocalizeRequest features = request;
  features.gray.clear();
  features.features = vision::ImageFeatures{{{1, 2}, {3, 4}}, {31, 31}, std::vector<uint8_t>(64, 7)};
  LocalizeResponse localized;
  localized.localized = true;
  localized.mapIdentifier = "m";
  localized.rotation = {0, 0, 0, 1};
  localized.confidence = 0.5f;
  LocalizeResponse failed;
  failed.reason = "NotEnoughMatches";
  LocalizeResponse checked = failed;  // with the optional check that turned it away
  checked.failedCheck = VpsFailedCheck{"matches", 12, 20};
  checked.distance = 3.3f;
  VpsMap map;
  map.identifier = "m";
  map.points = {{1, 2, 3}};
  map.descriptors.assign(vision::kDescriptorBytes, 9);
  auto mapBytes = EncodeVpsMap(map);
  const std::vector<std::pair<char, std::string>> seeds = {
      {'q', EncodeLocalizeRequest(request)},
      {'q', EncodeLocalizeRequest(features)},
      {'r', EncodeLocalizeResponse(localized)},
      {'r', EncodeLocalizeResponse(failed)},
      {'r', EncodeLocalizeResponse(checked)},
      {'e', EncodeErrorReply({VpsErrorCode::MapNotFound, "no map"})},
      {'m', std::string(mapBytes.begin(), mapBytes.end())},
  };
  int n = 0;
  for (const auto& [kind, body] : seeds) std::ofstream(dir / ("seed-" + std::to_string(n++)), std::ios::binary) << kind << body;
}

void FuzzRequest(std::string_view body) {
  LocalizeRequest r;
  try {
    r = DecodeLocalizeRequest(body);
  } catch (const VpsProtocolError&) {
    return;
  }
  LocalizeRequest back = DecodeLocalizeRequest(EncodeLocalizeRequest(r));
  Check(back.mapIdentifier == r.mapIdentifier && back.gray == r.gray, "request");
  Check(back.features.has_value() == r.features.has_value(), "request features");
  // The line above has already proved that both sides have features or neither does, so the copy
  // can be dereferenced here.
  if (r.features) Check(back.features->descriptors == r.features->descriptors, "request descriptors");
}

void FuzzResponse(std::string_view body) {
  LocalizeResponse r;
  try {
    r = DecodeLocalizeResponse(body);
  } catch (const VpsProtocolError&) {
    return;
  }
  LocalizeResponse back = DecodeLocalizeResponse(EncodeLocalizeResponse(r));
  Check(back.localized == r.localized && back.reason == r.reason && back.inliers == r.inliers, "reply");
}

void FuzzMap(const uint8_t* data, size_t size) {
  VpsMap map;
  try {
    map = DecodeVpsMap(data, size);
  } catch (const VpsMapError&) {
    return;
  }
  auto bytes = EncodeVpsMap(map);
  // A file of the first format is written back in the second, with the index built on load:
  // that file must then read back to itself.
  if (size >= 8 && std::memcmp(data, "TORVMAP1", 8) == 0) {
    const VpsMap again = DecodeVpsMap(bytes.data(), bytes.size());
    Check(again.points.size() == map.points.size() && again.descriptors == map.descriptors, "first-format map");
    const auto twice = EncodeVpsMap(again);
    Check(twice == bytes, "first-format map written again");
    return;
  }
  Check(bytes.size() == size && std::equal(bytes.begin(), bytes.end(), data), "map file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = std::getenv("VPS_FUZZ_SEEDS")) WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The selector byte must exist before it is read, and size - 1 would wrap for an empty input.
  if (size == 0) return 0;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0]) {
    case 'q': FuzzRequest(body); break;
    case 'r': FuzzResponse(body); break;
    // No refusal is caught here, so any exception from this decoder is a finding.
    case 'e': (void)DecodeErrorReply(body); break;
    // Every other first byte goes to the map decoder, including the 'm' of the map seed.
    default: FuzzMap(data + 1, size - 1); break;
  }
  return 0;
}

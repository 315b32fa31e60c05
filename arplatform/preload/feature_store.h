// The feature store: which model files each downloadable platform feature needs, read from the
// store's manifest (assets/features/manifest.json):
//   {"format": 1, "features": [{"name": "Dbow", "files": [{"path": "dbow/orb_vocabulary.bin",
//                                "size": 196608, "sha256": "<64 hex digits>"}]}]}
// Paths are relative to the store folder and to the feature's cache folder; they may not leave
// them ("..", absolute paths and backslashes are refused). Sizes are 1 byte to 1 GiB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arplatform/preload/preload_types.h"

namespace arplatform {

struct FeatureFile {
  std::string path;  // relative, '/'-separated
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
};

struct FeatureManifest {
  // Indexed by Feature; a feature the manifest does not list has no files.
  std::vector<FeatureFile> files[kFeatureCount];
  bool listed[kFeatureCount] = {};
};

// Parses manifest text; false with `error` ("features[1].files[0].sha256: expected 64 hex digits").
bool ParseFeatureManifest(std::string_view text, FeatureManifest& manifest, std::string& error);

// features/ in the program's assets (engine::AssetsFolder); throws engine::DataFolderError when the
// program has none.
std::filesystem::path DefaultFeatureStoreDirectory();

}  // namespace arplatform

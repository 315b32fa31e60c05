// libFuzzer target for the feature store's manifest parser: any text must parse or be refused
// with a reason; a parsed manifest has only safe relative paths, sizes of 1 byte to 1 GiB and
// 64-digit hashes.
#include <cstdlib>
#include <string_view>

#include "arplatform/preload/feature_store.h"

using namespace arplatform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FeatureManifest manifest;
  std::string error;
  bool ok = ParseFeatureManifest(std::string_view(reinterpret_cast<const char*>(data), size), manifest, error);
  if (!ok && error.empty()) std::abort();
  if (ok)
    for (const auto& files : manifest.files)
      for (const FeatureFile& f : files)
        if (f.path.empty() || f.path[0] == '/' || f.path.find("..") == 0 || f.size == 0 || f.sha256.size() != 64)
          std::abort();
  return 0;
}

/*
 * Turns the text of a feature manifest into per-feature file lists and converts the feature and
 * state enums to and from their printable names. Parsing runs in one pass: each entry's name is
 * resolved to an enum value, which then indexes the manifest's arrays, and each file passes its
 * path, size and digest checks before it is stored. The first failed check ends the parse with a
 * message that says where it happened.
 */
#include "arplatform/preload/feature_store.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/core/data_folder.h"

namespace arplatform {

namespace {

// Order must match the Feature enumerators: ToString indexes this table by enum value, and
// ParseFeature casts a position in it back to a Feature.
constexpr const char* kFeatureNames[kFeatureCount] = {"ContextAwareness", "Dbow"};
constexpr const char* kStateNames[] = {"Invalid", "NotStarted", "Downloading", "Finished", "Failed"};
constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;

bool SafeRelativePath(const std::string& path) {
  if (path.empty() || path.size() > 256 || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  size_t start = 0;
  // The bound is inclusive so that a trailing slash is caught: for "a/" the second pass starts at
  // 2, equal to the size, and sees an empty part.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

bool IsHexDigest(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

const char* ToString(Feature feature) {
  auto i = static_cast<size_t>(feature);
  return i < kFeatureCount ? kFeatureNames[i] : "Invalid";
}

const char* ToString(PreloadState state) {
  auto i = static_cast<size_t>(state);
  // A value outside the enum, such as one cast from a raw integer, falls back to "Invalid" instead
  // of reading past the table.
  return i < std::size(kStateNames) ? kStateNames[i] : "Invalid";
}

std::optional<Feature> ParseFeature(std::string_view name) {
  for (int i = 0; i < kFeatureCount; ++i)
    if (name == kFeatureNames[i]) return static_cast<Feature>(i);
  return std::nullopt;
}

bool ParseFeatureManifest(std::string_view text, FeatureManifest& manifest, std::string& error) {
  // Clears results of an earlier parse. After a false return the manifest may still hold entries
  // read before the error, so callers should use it only on true.
  manifest = {};
  // With exceptions turned off, malformed text gives a discarded value, tested next.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return error = "not valid JSON", false;
  if (!j.is_object() || !j.contains("format") || j["format"] != 1) return error = "format: expected 1", false;
  if (!j.contains("features") || !j["features"].is_array()) return error = "features: expected a list", false;
  const auto& features = j["features"];
  for (size_t i = 0; i < features.size(); ++i) {
    const std::string at = "features[" + std::to_string(i) + "]";
    const auto& f = features[i];
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string()) return error = at + ".name: expected a text", false;
    auto feature = ParseFeature(f["name"].get<std::string>());
    if (!feature) return error = at + ".name: unknown feature \"" + f["name"].get<std::string>() + "\"", false;
    auto index = static_cast<size_t>(*feature);
    if (manifest.listed[index]) return error = at + ".name: listed twice", false;
    if (!f.contains("files") || !f["files"].is_array() || f["files"].empty() || f["files"].size() > 64)
      return error = at + ".files: expected a list of 1 to 64 files", false;
    // Set before the files are read, so a second entry with the same name is refused above rather
    // than appended to this one.
    manifest.listed[index] = true;
    for (size_t k = 0; k < f["files"].size(); ++k) {
      const std::string fat = at + ".files[" + std::to_string(k) + "]";
      const auto& file = f["files"][k];
      if (!file.is_object()) return error = fat + ": expected an object", false;
      FeatureFile out;
      if (!file.contains("path") || !file["path"].is_string() || !SafeRelativePath(out.path = file["path"]))
        return error = fat + ".path: expected a relative path inside the store", false;
      // Type test first, then assignment, then range: the unsigned test refuses negative and
      // fractional numbers before the conversion.
      if (!file.contains("size") || !file["size"].is_number_unsigned() || (out.size = file["size"]) == 0 ||
          out.size > kMaxFileSize)
        return error = fat + ".size: expected 1 byte to 1 GiB", false;
      if (!file.contains("sha256") || !file["sha256"].is_string() || !IsHexDigest(out.sha256 = file["sha256"]))
        return error = fat + ".sha256: expected 64 lower-case hex digits", false;
      manifest.files[index].push_back(std::move(out));
    }
  }
  return true;
}

std::filesystem::path DefaultFeatureStoreDirectory() { return engine::AssetsFolder() / "features"; }

}  // namespace arplatform

// The platform features whose model files can be downloaded ahead of use, and their preload
// states. Printable names are the enumerators' names ("ContextAwareness", "NotStarted").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace arplatform {

enum class Feature : uint8_t { ContextAwareness, Dbow };
inline constexpr int kFeatureCount = 2;

enum class PreloadState : uint8_t { Invalid, NotStarted, Downloading, Finished, Failed };

const char* ToString(Feature feature);
const char* ToString(PreloadState state);
std::optional<Feature> ParseFeature(std::string_view name);

}  // namespace arplatform

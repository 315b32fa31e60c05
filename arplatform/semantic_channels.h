// The semantic channels of the platform's segmentation, in their fixed order. A channel's index
// is its position here and its bit in a semantic buffer's pixel masks (bit i = channel i).
// Names are lower-case words joined by "_". Environment files label surfaces with these names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arplatform {

// ground, natural_ground, artificial_ground, wall, ceiling, furniture, sky, foliage, person.
const std::vector<std::string>& SemanticChannelNames();
// The channel's index, or -1 for a name that is not a channel.
int SemanticChannelIndex(std::string_view name);

}  // namespace arplatform

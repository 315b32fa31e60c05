/*
 * Holds the ordered channel list, built on the first call and then shared by reference, and finds
 * a name's index by an exact, case-sensitive scan: "sky" gives 6.
 */
#include "arplatform/semantic_channels.h"

namespace arplatform {

const std::vector<std::string>& SemanticChannelNames() {
  static const std::vector<std::string> names = {
      "ground", "natural_ground", "artificial_ground", "wall", "ceiling", "furniture", "sky", "foliage", "person"};
  return names;
}

int SemanticChannelIndex(std::string_view name) {
  const auto& names = SemanticChannelNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

}  // namespace arplatform

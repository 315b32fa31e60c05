// LayerMask: a set of physics layers as 32 bits (bit i = layer i), accepted by ray casts and
// converting to and from a plain uint32_t. The name look-ups read the layer names of the given
// Application (see PhysicsLayers).
//   auto mask = engine::LayerMask::GetMask(app(), "ARMeshLiDAR", "Target");
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class Application;

struct LayerMask {
  uint32_t value = 0;

  constexpr LayerMask() = default;
  constexpr LayerMask(uint32_t bits) : value(bits) {}
  constexpr operator uint32_t() const { return value; }

  static constexpr LayerMask Everything() { return LayerMask(0xFFFFFFFFu); }
  static constexpr LayerMask Nothing() { return LayerMask(0u); }
  // The mask of one layer; empty for an index outside 0 to 31.
  static constexpr LayerMask Layer(int layer) { return layer >= 0 && layer < 32 ? LayerMask(1u << layer) : Nothing(); }
  constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value & (1u << layer)) != 0; }

  static int NameToLayer(Application& app, std::string_view name);
  static std::string LayerToName(Application& app, int layer);
  // The layers with these names; names that no layer has add nothing.
  static LayerMask GetMask(Application& app, std::initializer_list<std::string_view> names);
  template <typename... Names>
  static LayerMask GetMask(Application& app, const Names&... names) {
    return GetMask(app, {std::string_view(names)...});
  }
};

}  // namespace engine

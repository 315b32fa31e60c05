// PhysicsLayers: the 32 named layers of one Application's physics world and its layer
// collision matrix. An object's layer is GameObject::layer (0 to 31); layer 0 is "Default" and
// the other names start empty and are set by scenes (SetLayerName). Every pair of layers
// collides until IgnoreLayerCollision says otherwise. Owned by the PhysicsWorld; reach it with
// app.Service<PhysicsWorld>().layers() or through LayerMask and Physics.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class PhysicsLayers {
 public:
  static constexpr int kLayerCount = 32;

  PhysicsLayers();

  // The layer's name; empty for an unnamed layer or an index outside 0 to 31.
  const std::string& LayerToName(int layer) const;
  // The layer with that name, or -1 when no layer has it (an empty name matches nothing).
  int NameToLayer(std::string_view name) const;
  // Names layer 1 to 31 (layer 0 stays "Default"); an empty name clears it. Throws
  // std::invalid_argument for another index or for a name that another layer already has.
  void SetLayerName(int layer, std::string name);

  // Whether contacts between the two layers are generated; symmetric. Throws
  // std::invalid_argument for an index outside 0 to 31.
  void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  bool GetIgnoreLayerCollision(int layer1, int layer2) const;
  // Bit j set when `layer` collides with layer j; 0 for an index outside 0 to 31.
  uint32_t CollisionMask(int layer) const;

  // Grows whenever the collision matrix changes (the world refilters its pairs).
  uint64_t version() const { return _version; }

 private:
  std::array<std::string, kLayerCount> _names;
  std::array<uint32_t, kLayerCount> _collides;
  uint64_t _version = 0;
};

}  // namespace engine

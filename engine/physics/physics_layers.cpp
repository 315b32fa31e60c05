/*
 * Keeps the names of the 32 layers and a symmetric table of which pairs collide, one 32-bit row
 * per layer. Look-ups accept bad input and return an empty name, -1 or an empty mask, while the
 * pair calls and SetLayerName throw on a bad index. The version counter moves only when the table
 * really changes.
 */
#include "engine/physics/physics_layers.h"

#include <stdexcept>

namespace engine {

namespace {
// Returned by reference, so it must outlive the call.
const std::string kEmpty;

void CheckIndex(int layer, const char* what) {
  if (layer < 0 || layer >= PhysicsLayers::kLayerCount)
    throw std::invalid_argument(std::string(what) + ": layer " + std::to_string(layer) + " is outside 0 to 31");
}
}  // namespace

PhysicsLayers::PhysicsLayers() {
  _names[0] = "Default";
  _collides.fill(0xFFFFFFFFu);
}

const std::string& PhysicsLayers::LayerToName(int layer) const {
  if (layer < 0 || layer >= kLayerCount) return kEmpty;
  return _names[static_cast<size_t>(layer)];
}

int PhysicsLayers::NameToLayer(std::string_view name) const {
  // Unnamed layers store empty strings, so an empty name would otherwise match the first of them.
  if (name.empty()) return -1;
  for (int i = 0; i < kLayerCount; ++i)
    if (_names[static_cast<size_t>(i)] == name) return i;
  return -1;
}

void PhysicsLayers::SetLayerName(int layer, std::string name) {
  if (layer < 1 || layer >= kLayerCount)
    throw std::invalid_argument("SetLayerName: layer " + std::to_string(layer) +
                                " cannot be named (layers 1 to 31 can; layer 0 is \"Default\")");
  int existing = NameToLayer(name);
  // Giving a layer the name it already has is allowed. An empty name is never found, so it clears
  // the layer's name.
  if (existing >= 0 && existing != layer)
    throw std::invalid_argument("SetLayerName: the name \"" + name + "\" already belongs to layer " +
                                std::to_string(existing));
  _names[static_cast<size_t>(layer)] = std::move(name);
}

void PhysicsLayers::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  CheckIndex(layer1, "IgnoreLayerCollision");
  CheckIndex(layer2, "IgnoreLayerCollision");
  auto a = static_cast<size_t>(layer1), b = static_cast<size_t>(layer2);
  uint32_t before = _collides[a];
  uint32_t otherBefore = _collides[b];
  if (ignore) {
    // Ignoring layers 3 and 5 clears bit 5 in row 3 and bit 3 in row 5.
    _collides[a] &= ~(1u << b);
    _collides[b] &= ~(1u << a);
  } else {
    _collides[a] |= 1u << b;
    _collides[b] |= 1u << a;
  }
  if (_collides[a] != before || _collides[b] != otherBefore) ++_version;
}

bool PhysicsLayers::GetIgnoreLayerCollision(int layer1, int layer2) const {
  CheckIndex(layer1, "GetIgnoreLayerCollision");
  CheckIndex(layer2, "GetIgnoreLayerCollision");
  return (_collides[static_cast<size_t>(layer1)] & (1u << layer2)) == 0;
}

uint32_t PhysicsLayers::CollisionMask(int layer) const {
  if (layer < 0 || layer >= kLayerCount) return 0;
  return _collides[static_cast<size_t>(layer)];
}

}  // namespace engine

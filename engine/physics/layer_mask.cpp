/*
 * Answers layer name look-ups from the layer table of the application's PhysicsWorld, and gathers
 * several names into one mask.
 */
#include "engine/physics/layer_mask.h"

#include "engine/physics/physics_world.h"
#include "engine/scene/application.h"

namespace engine {

int LayerMask::NameToLayer(Application& app, std::string_view name) {
  return app.Service<PhysicsWorld>().layers().NameToLayer(name);
}

std::string LayerMask::LayerToName(Application& app, int layer) {
  return app.Service<PhysicsWorld>().layers().LayerToName(layer);
}

LayerMask LayerMask::GetMask(Application& app, std::initializer_list<std::string_view> names) {
  const PhysicsLayers& layers = app.Service<PhysicsWorld>().layers();
  uint32_t bits = 0;
  // An unknown name yields -1, which must not reach the shift. Layers 0 and 3 give 1 + 8 = 9.
  for (std::string_view name : names)
    if (int layer = layers.NameToLayer(name); layer >= 0) bits |= 1u << layer;
  return LayerMask(bits);
}

}  // namespace engine

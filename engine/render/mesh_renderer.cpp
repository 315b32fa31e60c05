/*
 * Copies a shared material on first access; a weak reference that no longer matches sharedMaterial
 * triggers a new copy.
 */
#include "engine/render/mesh_renderer.h"

namespace engine {

Material& MeshRenderer::material() {
  if (!sharedMaterial || _own.lock() != sharedMaterial) {
    sharedMaterial = sharedMaterial ? std::make_shared<Material>(*sharedMaterial) : Material::Lit();
    _own = sharedMaterial;
  }
  return *sharedMaterial;
}

}  // namespace engine

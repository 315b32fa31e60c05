/*
 * Gives a filter a mesh of its own on demand, copying the shared one.
 */
#include "engine/render/mesh_filter.h"

namespace engine {

Mesh& MeshFilter::mesh() {
  // An expired _own locks to null, which also differs from a set sharedMesh.
  if (!sharedMesh || _own.lock() != sharedMesh) {
    sharedMesh = sharedMesh ? std::make_shared<Mesh>(*sharedMesh) : std::make_shared<Mesh>();
    _own = sharedMesh;
  }
  return *sharedMesh;
}

}  // namespace engine

// MeshFilter: the mesh an object shows (drawn by the MeshRenderer on the same object).
//
// `sharedMesh` may be shared by many objects (copies made from a template share it). mesh()
// returns this filter's own mesh: the first call copies the shared one (or starts an empty mesh),
// so editing it never changes other objects. mesh(ptr) makes `ptr` this filter's own mesh, shared
// with whoever else holds it (a mesh manager that keeps updating a block, for example).
#pragma once

#include <memory>

#include "engine/core/mesh.h"
#include "engine/scene/component.h"

namespace engine {

class MeshFilter : public Behaviour<MeshFilter> {
 public:
  MeshFilter() = default;

  std::shared_ptr<Mesh> sharedMesh;

  Mesh& mesh();
  void mesh(std::shared_ptr<Mesh> value) {
    sharedMesh = std::move(value);
    _own = sharedMesh;
  }

 private:
  // The sharedMesh this component owns (made by mesh() or handed to mesh(ptr)); a copy owns none.
  Transient<std::weak_ptr<Mesh>> _own;
};

}  // namespace engine

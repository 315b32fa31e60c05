// GPU copies of engine::Mesh data, shared by every device of the process. A mesh is uploaded on
// first use and again whenever its version changes; a mesh marked dynamic gets a streaming
// buffer. Entries are keyed by address and checked against a weak reference, so a destroyed mesh
// is never confused with a new one at the same address; they are dropped once their mesh is gone
// or after a long time unused. A mesh with an index outside its vertex list is reported once per
// version in the log and not drawn. A mesh without normals is uploaded flat-shaded (each triangle
// its own vertices with the face's normal), so lighting never needs per-pixel derivatives.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/core/mesh.h"
#include "engine/render/gl.h"

namespace engine {

struct GpuMesh {
  GLuint vao = 0;
  GLsizei indexCount = 0;
  // Bounding sphere in the mesh's own space (draw-order sorting).
  Vector3 center;
  float radius = 0.0f;
  // Axis-aligned bounds in the mesh's own space.
  Vector3 boundsMin, boundsMax;
  // GL_CCW or GL_CW: the winding of outward faces of a closed mesh; 0 for open or mixed meshes.
  GLenum outwardWinding = 0;
};

class GpuMeshCache {
 public:
  GpuMeshCache() = default;
  ~GpuMeshCache();
  GpuMeshCache(const GpuMeshCache&) = delete;
  GpuMeshCache& operator=(const GpuMeshCache&) = delete;

  // The mesh's current GPU copy, or nullptr when it has nothing drawable.
  const GpuMesh* Get(const std::shared_ptr<const Mesh>& mesh, uint64_t epoch);
  // Releases entries whose mesh is gone or that were unused for `maxIdleEpochs`.
  void Evict(uint64_t epoch, uint64_t maxIdleEpochs);
  size_t size() const { return _entries.size(); }

 private:
  struct Entry {
    std::weak_ptr<const Mesh> owner;
    uint64_t version = 0;
    bool uploaded = false;
    bool drawable = false;
    bool dynamic = false;
    GLuint vbo = 0;
    GLuint ibo = 0;
    size_t vboBytes = 0;
    size_t iboBytes = 0;
    uint64_t lastUsed = 0;
    GpuMesh gpu;
  };
  void Upload(Entry& entry, const Mesh& mesh);
  static void Release(Entry& entry);

  std::unordered_map<const Mesh*, Entry> _entries;
};

}  // namespace engine

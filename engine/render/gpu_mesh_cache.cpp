/*
 * Uploads meshes to OpenGL buffers on demand and keeps them for later draws, keyed by the mesh's
 * address. Get confirms that an entry still belongs to the mesh, has Upload refill it when the
 * mesh's version changed, and stamps it with the caller's epoch; Evict later frees entries whose
 * mesh is gone or that sat idle too long. Entries hold only a weak reference, so caching does not
 * keep a mesh alive. The pointer Get returns refers into the entry and must not outlive its
 * eviction. Uploading and releasing, destruction included, need a current OpenGL context.
 */
#include "engine/render/gpu_mesh_cache.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace engine {

namespace {

// Interleaved vertex layout shared by the mesh shaders (locations 0 to 3).
struct Vertex {
  float position[3];
  float normal[3];
  float uv[2];
  uint8_t color[4];
};
// 12 + 12 + 8 + 4 bytes with no padding; the attribute setup in Upload depends on this layout.
static_assert(sizeof(Vertex) == 36);

uint8_t Channel(float v) {
  // Clamping comes first because converting an out-of-range float to uint8_t is undefined. Adding
  // 0.5 rounds to nearest, so 0.5 becomes 128.
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

void BufferData(GLenum target, GLuint buffer, size_t& capacity, const void* data, size_t bytes, bool dynamic) {
  glBindBuffer(target, buffer);
  // Streaming buffers are orphaned and refilled so the driver never waits on the previous contents.
  if (dynamic && bytes <= capacity && capacity > 0) {
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    return;
  }
  // Reached by static uploads and by streaming ones that outgrow the store. A smaller streaming
  // upload keeps the larger store: after 3600 bytes, one of 1800 still leaves capacity at 3600.
  glBufferData(target, static_cast<GLsizeiptr>(bytes), data, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  capacity = bytes;
}

// The winding seen from outside of a closed, consistently wound mesh; 0 otherwise. Positions are
// welded on a fine grid so that seams (vertices split for UVs or normals) still join.
GLenum OutwardWinding(const std::vector<Vector3>& vertices, const std::vector<int>& triangles, size_t indexCount) {
  // Needs at least one vertex, indices in range and an indexCount divisible by 3; Upload ensures
  // all three before calling.
  Vector3 min = vertices[0], max = vertices[0];
  for (const Vector3& v : vertices) {
    min = Vector3::Min(min, v);
    max = Vector3::Max(max, v);
  }
  // The lower limit keeps the division below valid when all vertices coincide.
  const float cell = std::max(1e-6f, (max - min).magnitude() * 1e-5f);
  std::unordered_map<uint64_t, uint32_t> weld;
  std::vector<uint32_t> id(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    // Each axis gets 21 bits of the key, with negative cells wrapping. The mesh spans at most
    // about 100,000 cells per axis, far below 2^21 = 2,097,152, so distant cells do not collide.
    auto q = [&](float v) { return static_cast<uint64_t>(static_cast<int64_t>(std::lround(v / cell)) & 0x1FFFFF); };
    uint64_t key = q(vertices[i].x) | q(vertices[i].y) << 21 | q(vertices[i].z) << 42;
    // An already known cell keeps its first id, so vertices that share a position share an id.
    id[i] = weld.try_emplace(key, static_cast<uint32_t>(weld.size())).first->second;
  }
  std::unordered_map<uint64_t, int> edges;  // directed edge → uses
  double volume = 0.0;
  for (size_t t = 0; t < indexCount; t += 3) {
    uint32_t a = id[static_cast<size_t>(triangles[t])], b = id[static_cast<size_t>(triangles[t + 1])],
             c = id[static_cast<size_t>(triangles[t + 2])];
    if (a == b || b == c || c == a) continue;  // degenerate: covers nothing
    // Neighbouring faces with the same winding cross their shared edge in opposite directions. A
    // directed edge used twice therefore means a flipped face or more than two faces on one edge.
    for (auto [u, v] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
      if (++edges[static_cast<uint64_t>(u) << 32 | v] > 1) return 0;
    const Vector3& p = vertices[static_cast<size_t>(triangles[t])];
    const Vector3& q = vertices[static_cast<size_t>(triangles[t + 1])];
    const Vector3& r = vertices[static_cast<size_t>(triangles[t + 2])];
    // Each term is six times the signed volume of the tetrahedron from the origin to the triangle.
    // Over a closed surface the parts outside cancel, and only the sign of the sum is used.
    volume += Vector3::Dot(p, Vector3::Cross(q, r));
  }
  if (edges.empty()) return 0;
  // Swapping the key's halves gives the reverse edge: 2→5 needs a 5→2. An edge on the rim of a
  // hole has no such partner, so the mesh counts as open.
  for (const auto& [edge, uses] : edges)
    if (edges.find(edge << 32 | edge >> 32) == edges.end()) return 0;
  // In the engine's left-handed axes a face seen counter-clockwise has its edge cross product
  // pointing away from the viewer, so outward counter-clockwise faces enclose a negative volume.
  if (volume == 0.0) return 0;
  return volume < 0.0 ? GL_CCW : GL_CW;
}

}  // namespace

GpuMeshCache::~GpuMeshCache() {
  for (auto& [key, entry] : _entries) Release(entry);
}

void GpuMeshCache::Release(Entry& entry) {
  if (entry.gpu.vao != 0) glDeleteVertexArrays(1, &entry.gpu.vao);
  if (entry.vbo != 0) glDeleteBuffers(1, &entry.vbo);
  if (entry.ibo != 0) glDeleteBuffers(1, &entry.ibo);
  // Zeroing the names makes the next Upload generate new objects, and clearing the byte counts
  // stops BufferData from assuming a store that no longer exists.
  entry.gpu = {};
  entry.vbo = entry.ibo = 0;
  entry.vboBytes = entry.iboBytes = 0;
  entry.uploaded = false;
}

const GpuMesh* GpuMeshCache::Get(const std::shared_ptr<const Mesh>& mesh, uint64_t epoch) {
  if (!mesh) return nullptr;
  Entry& entry = _entries[mesh.get()];
  if (entry.owner.lock() != mesh) {
    // A new mesh (or a new one at a destroyed mesh's address).
    Release(entry);
    entry.owner = mesh;
  }
  entry.lastUsed = epoch;
  if (!entry.uploaded || entry.version != mesh->version()) Upload(entry, *mesh);
  return entry.drawable ? &entry.gpu : nullptr;
}

void GpuMeshCache::Upload(Entry& entry, const Mesh& mesh) {
  // Recorded before the checks so that a rejected mesh is not retried, and its error not logged
  // again, on every Get; a new version triggers another attempt.
  entry.uploaded = true;
  entry.version = mesh.version();
  entry.drawable = false;
  const auto& vertices = mesh.vertices();
  const auto& triangles = mesh.triangles();
  if (vertices.empty() || triangles.size() < 3) return;
  const int count = static_cast<int>(vertices.size());
  // Every index is checked up front, since the code below uses them to read the vertex array and
  // the GPU will fetch through them.
  for (int index : triangles) {
    if (index < 0 || index >= count) {
      Log::Current().Error("Mesh '" + mesh.name + "' has triangle index " + std::to_string(index) + " outside its " +
                           std::to_string(count) + " vertices; it is not drawn");
      return;
    }
  }
  // An attribute array counts only if it has exactly one element per vertex. Otherwise UVs become
  // zero, colours white and normals are taken from the faces.
  const bool hasNormals = mesh.normals().size() == vertices.size();
  const bool hasColors = mesh.colors().size() == vertices.size();
  const bool hasUVs = mesh.uvs().size() == vertices.size();
  auto vertex = [&](size_t i, Vector3 normal) {
    Vertex v;
    v.position[0] = vertices[i].x;
    v.position[1] = vertices[i].y;
    v.position[2] = vertices[i].z;
    v.normal[0] = normal.x;
    v.normal[1] = normal.y;
    v.normal[2] = normal.z;
    Vector2 uv = hasUVs ? mesh.uvs()[i] : Vector2::zero();
    v.uv[0] = uv.x;
    v.uv[1] = uv.y;
    Color c = hasColors ? mesh.colors()[i] : Color::white();
    v.color[0] = Channel(c.r);
    v.color[1] = Channel(c.g);
    v.color[2] = Channel(c.b);
    v.color[3] = Channel(c.a);
    return v;
  };
  // Drops an incomplete last triangle: 8 indices become 6.
  const size_t indexCount = triangles.size() - triangles.size() % 3;
  std::vector<Vertex> data;
  std::vector<uint32_t> indices;
  if (hasNormals) {
    data.reserve(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) data.push_back(vertex(i, mesh.normals()[i]));
    indices.assign(triangles.begin(), triangles.begin() + static_cast<std::ptrdiff_t>(indexCount));
  } else {
    data.reserve(indexCount);
    indices.reserve(indexCount);
    // Without normals each triangle gets three vertices of its own, so that corners can carry
    // different face normals: a cube with 8 vertices and 36 indices uploads 36 vertices. A
    // triangle with no area has no meaningful direction.
    for (size_t t = 0; t < indexCount; t += 3) {
      auto a = static_cast<size_t>(triangles[t]), b = static_cast<size_t>(triangles[t + 1]),
           c = static_cast<size_t>(triangles[t + 2]);
      Vector3 face = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]).normalized();
      for (size_t i : {a, b, c}) {
        indices.push_back(static_cast<uint32_t>(data.size()));
        data.push_back(vertex(i, face));
      }
    }
  }
  Vector3 min, max;
  mesh.GetBounds(min, max);
  entry.gpu.center = (min + max) * 0.5f;
  // Half the box's diagonal, so the sphere encloses the whole box: a 2 × 2 × 2 box gives about
  // 1.73.
  entry.gpu.radius = ((max - min) * 0.5f).magnitude();
  entry.gpu.boundsMin = min;
  entry.gpu.boundsMax = max;
  if (mesh.dynamic()) {
    // Zero is also what an open mesh gets. Dynamic meshes skip the analysis, which would otherwise
    // hash every vertex and edge on each upload.
    entry.gpu.outwardWinding = 0;
  } else if (mesh.closedSurfaceSign() != 0) {
    entry.gpu.outwardWinding = mesh.closedSurfaceSign() < 0 ? GL_CCW : GL_CW;  // as OutwardWinding decides
  } else {
    entry.gpu.outwardWinding = OutwardWinding(vertices, triangles, indexCount);
  }

  if (entry.gpu.vao == 0) {
    glGenVertexArrays(1, &entry.gpu.vao);
    glGenBuffers(1, &entry.vbo);
    glGenBuffers(1, &entry.ibo);
    entry.dynamic = mesh.dynamic();
  }
  // Once a dynamic version has been uploaded, the entry stays in streaming mode until Release
  // makes way for new buffers.
  entry.dynamic = entry.dynamic || mesh.dynamic();
  // Bound before the buffers are filled because the element buffer binding is stored in the vertex
  // array.
  glBindVertexArray(entry.gpu.vao);
  BufferData(GL_ARRAY_BUFFER, entry.vbo, entry.vboBytes, data.data(), data.size() * sizeof(Vertex), entry.dynamic);
  BufferData(GL_ELEMENT_ARRAY_BUFFER, entry.ibo, entry.iboBytes, indices.data(), indices.size() * sizeof(uint32_t),
             entry.dynamic);
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(3);
  // GL_TRUE maps the bytes 0 to 255 back to 0 to 1 in the shader.
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);
  entry.gpu.indexCount = static_cast<GLsizei>(indices.size());
  entry.drawable = true;
}

void GpuMeshCache::Evict(uint64_t epoch, uint64_t maxIdleEpochs) {
  for (auto it = _entries.begin(); it != _entries.end();) {
    // With lastUsed 10 and a limit of 60, the entry survives epoch 70 and goes at 71. The
    // subtraction is unsigned, so epochs must not run backwards: a smaller epoch wraps to a huge
    // idle time.
    if (it->second.owner.expired() || epoch - it->second.lastUsed > maxIdleEpochs) {
      Release(it->second);
      it = _entries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace engine

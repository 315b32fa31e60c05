/*
 * Builds triangle blocks in session space from depth captures of the simulated world. Scan turns
 * sampled pixels into seen world patches and queues the blocks they belong to; Update then
 * rebuilds each queued block from all its seen patches and raises the version once. Reset has to
 * come first, since it sizes the arrays that patch and block numbers index. A block's dirty flag
 * is set exactly while the block is in the dirty list, so it is queued once however many patches
 * it gains.
 */
#include "arplatform/ar_mesh.h"

#include <algorithm>

namespace arplatform {

using engine::Matrix4x4;
using engine::Vector3;

// With a null world the arrays end up empty, so Scan returns at once and Update finds nothing
// queued. The version is left alone here.
void ARMesh::Reset(const sim::World* world) {
  _world = world;
  const size_t patches = world ? world->surfaces().patches().size() : 0;
  const size_t blocks = world ? world->surfaces().blocks().size() : 0;
  _seenPatches.assign(patches, 0);
  _dirtyBlocks.assign(blocks, 0);
  _dirtyList.clear();
  _blockSlot.assign(blocks, -1);
  _blocks.clear();
  _updatedList.clear();
  _vertexCount = 0;
  _faceCount = 0;
}

// Raises the version itself, because with nothing queued the next Update returns false and leaves
// it unchanged.
void ARMesh::Clear() {
  const sim::World* world = _world;
  Reset(world);
  ++_version;
}

void ARMesh::Scan(const sim::SensorImage& image, float range, int stride) {
  if (_world == nullptr) return;
  const sim::WorldSurfaces& surfaces = _world->surfaces();
  // A stride of 0 would never advance the loops. Sampling starts half a stride in: stride 4 reads
  // pixels 2, 6, 10 and so on.
  stride = std::max(1, stride);
  for (int y = stride / 2; y < image.height; y += stride) {
    for (int x = stride / 2; x < image.width; x += stride) {
      size_t i = image.Index(x, y);
      if (image.triangles[i] == sim::SensorImage::kNoTriangle || image.depth[i] > range) continue;
      // The face the ray hit, in the cell it hit it: hidden faces and other faces of the cell
      // stay unseen.
      const uint32_t triangle = image.triangles[i];
      int patch =
          surfaces.MeshPatchAt(image.WorldPoint(i), _world->TriangleNormal(triangle), _world->TriangleObject(triangle));
      // Patches already seen queue nothing, so a view without new surface causes no rebuild.
      if (patch < 0 || _seenPatches[patch]) continue;
      _seenPatches[patch] = 1;
      uint32_t block = surfaces.patches()[patch].block;
      if (!_dirtyBlocks[block]) {
        _dirtyBlocks[block] = 1;
        _dirtyList.push_back(block);
      }
    }
  }
}

// Blocks without a slot have no mesh to move yet, and dirty ones are already queued.
void ARMesh::MarkAllDirty() {
  for (size_t block = 0; block < _blockSlot.size(); ++block) {
    if (_blockSlot[block] < 0 || _dirtyBlocks[block]) continue;
    _dirtyBlocks[block] = 1;
    _dirtyList.push_back(static_cast<uint32_t>(block));
  }
}

bool ARMesh::Update(const Matrix4x4& worldToSession) {
  _updatedList.clear();
  if (_dirtyList.empty()) return false;
  for (uint32_t block : _dirtyList) {
    _dirtyBlocks[block] = 0;
    RebuildBlock(block, worldToSession);
  }
  _dirtyList.clear();
  ++_version;
  return true;
}

void ARMesh::RebuildBlock(uint32_t worldBlock, const Matrix4x4& worldToSession) {
  const sim::WorldSurfaces& surfaces = _world->surfaces();
  const sim::MeshBlockPatches& source = surfaces.blocks()[worldBlock];
  int slot = _blockSlot[worldBlock];
  if (slot < 0) {
    slot = static_cast<int>(_blocks.size());
    _blockSlot[worldBlock] = slot;
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->name =
        "MeshBlock " + std::to_string(source.x) + "_" + std::to_string(source.y) + "_" + std::to_string(source.z);
    mesh->MarkDynamic();
    _blocks.push_back({source.x, source.y, source.z, std::move(mesh)});
  }
  engine::Mesh& mesh = *_blocks[slot].mesh;
  // Takes the block's old counts out of the totals before the refill; the new ones go in at the
  // end. A block growing from 4 to 10 faces adds 6 overall.
  _vertexCount -= static_cast<int>(mesh.vertexCount());
  _faceCount -= static_cast<int>(mesh.triangleCount());

  std::vector<Vector3> vertices, normals;
  auto patchVertices = surfaces.patchVertices();
  const uint32_t end = source.firstPatch + source.patchCount;
  size_t count = 0;
  for (uint32_t p = source.firstPatch; p < end; ++p)
    if (_seenPatches[p]) count += surfaces.patches()[p].vertexCount;
  vertices.reserve(count);
  normals.reserve(count);
  for (uint32_t p = source.firstPatch; p < end; ++p) {
    if (!_seenPatches[p]) continue;
    const sim::MeshPatch& patch = surfaces.patches()[p];
    for (uint32_t i = patch.firstVertex; i + 3 <= patch.firstVertex + patch.vertexCount; i += 3) {
      Vector3 a = worldToSession.MultiplyPoint3x4(patchVertices[i]);
      Vector3 b = worldToSession.MultiplyPoint3x4(patchVertices[i + 1]);
      Vector3 d = worldToSession.MultiplyPoint3x4(patchVertices[i + 2]);
      // Taken from the transformed corners, so the normal is in session space too. Triangles share
      // no vertices, so each keeps its own flat normal and the index list simply counts up.
      Vector3 n = Vector3::Cross(b - a, d - a).normalized();
      vertices.insert(vertices.end(), {a, b, d});
      normals.insert(normals.end(), {n, n, n});
    }
  }
  std::vector<int> triangles(vertices.size());
  for (size_t i = 0; i < triangles.size(); ++i) triangles[i] = static_cast<int>(i);
  mesh.Clear();
  mesh.SetVertices(std::move(vertices));
  mesh.SetNormals(std::move(normals));
  mesh.SetTriangles(std::move(triangles));
  mesh.Submit();
  _vertexCount += static_cast<int>(mesh.vertexCount());
  _faceCount += static_cast<int>(mesh.triangleCount());
  if (std::find(_updatedList.begin(), _updatedList.end(), static_cast<size_t>(slot)) == _updatedList.end())
    _updatedList.push_back(static_cast<size_t>(slot));
}

}  // namespace arplatform

// ARMesh: a session's mesh of its surroundings, in blocks of about a metre that appear as the
// camera sees the surfaces in them and grow as more of them is seen. Each block is an engine
// Mesh in session space, updated in place (its version() grows), so a renderer or a
// triangle-mesh collider holding it follows the updates. The session raises meshBlocksUpdated
// from its platform-event step, at most at the meshing rate, after blocks changed.
//
// Counters: meshVersion grows by one per update; the block, vertex and face counts cover every
// block. Clear() forgets everything seen (blocks empty again, version kept growing).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "arplatform/sim/sensor_image.h"
#include "arplatform/sim/world.h"
#include "engine/core/event.h"
#include "engine/core/mesh.h"

namespace arplatform {

struct ARMeshBlock {
  int x = 0, y = 0, z = 0;             // block coordinates: floor(environment position / block size)
  std::shared_ptr<engine::Mesh> mesh;  // session space
};

class ARMesh {
 public:
  engine::Event<ARMesh&>& meshBlocksUpdated() { return _updated; }

  uint32_t meshVersion() const { return _version; }
  int meshBlockCount() const { return static_cast<int>(_blocks.size()); }
  int meshVertexCount() const { return _vertexCount; }
  int meshFaceCount() const { return _faceCount; }
  float meshBlockSize() const { return sim::WorldSurfaces::kMeshBlockSize; }
  // Blocks in the order they appeared.
  const std::vector<ARMeshBlock>& blocks() const { return _blocks; }
  // Indices into blocks() of those the latest update changed (valid during the notification).
  const std::vector<size_t>& updatedBlocks() const { return _updatedList; }

  // Forgets everything seen; the mesh builds up again from the next captures.
  void Clear();

  // --- used by the session ---
  void Reset(const sim::World* world);
  void Scan(const sim::SensorImage& image, float rangeMetres, int stride);
  // Rebuilds every block at the next Update (after the session space moved).
  void MarkAllDirty();
  // Rebuilds the changed blocks in session space; true when any changed.
  bool Update(const engine::Matrix4x4& worldToSession);

 private:
  void RebuildBlock(uint32_t worldBlock, const engine::Matrix4x4& worldToSession);

  const sim::World* _world = nullptr;
  std::vector<uint8_t> _seenPatches;  // per world mesh patch
  std::vector<uint8_t> _dirtyBlocks;  // per world block
  std::vector<uint32_t> _dirtyList;
  std::vector<int> _blockSlot;  // world block → index into _blocks, −1 before it appears
  std::vector<ARMeshBlock> _blocks;
  std::vector<size_t> _updatedList;
  uint32_t _version = 0;
  int _vertexCount = 0;
  int _faceCount = 0;
  engine::Event<ARMesh&> _updated;
};

}  // namespace arplatform

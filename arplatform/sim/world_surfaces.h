// What the simulated sensors can discover in a world, prepared once when the world is built:
//   * plane candidates: the flat, horizontal (facing up) or vertical faces of objects that may
//     become detected planes, each with a grid of cells in its own plane frame; a session marks
//     the cells its sensor rays hit and reports a plane once enough of them are seen;
//   * mesh patches: the world's surfaces clipped into cubes of `kMeshCellSize` (the mesh cells),
//     one patch per object and face plane in a cell, grouped into blocks of `kMeshBlockSize`; a
//     session's mesh shows the patches its sensor rays have hit.
// A patch keeps only what a sensor could see: the parts of a face whose front touches another
// solid (a box standing on the floor, a seat on its legs) are cut away, and a face lying on a
// cell boundary belongs to the cell in front of it only. The cost is by the surface held: the
// cells a triangle crosses, never the volume its bounds span.
// Objects labelled "sky" are neither meshed nor detected as planes (there is nothing to scan).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "arplatform/ar_enums.h"
#include "engine/core/vector3.h"

namespace arplatform::sim {

class World;

struct PlaneCandidate {
  uint32_t object = 0;
  PlaneAlignment alignment = PlaneAlignment::Horizontal;
  engine::Vector3 normal;        // out of the surface
  engine::Vector3 axisU, axisV;  // in the plane; Cross(axisU, normal) = axisV
  engine::Vector3 gridOrigin;    // the plane point of cell (0, 0)'s outer corner
  int cellsU = 0, cellsV = 0;
  uint32_t firstCell = 0;  // offset of this candidate's cells in a session's cell set
  float area = 0.0f;       // of the face, m²
};

// One object's face (one plane) within one mesh cell (a cube of kMeshCellSize).
struct MeshPatch {
  uint32_t block = 0;  // index into WorldSurfaces::blocks()
  uint32_t object = 0;
  engine::Vector3 normal;    // out of the face
  uint32_t firstVertex = 0;  // its triangles: 3 vertices each in patchVertices()
  uint32_t vertexCount = 0;
};

struct MeshBlockPatches {
  int x = 0, y = 0, z = 0;  // block coordinates: floor(world / kMeshBlockSize)
  uint32_t firstPatch = 0;  // its patches are patches()[firstPatch, firstPatch + patchCount)
  uint32_t patchCount = 0;
};

class WorldSurfaces {
 public:
  static constexpr float kPlaneCellSize = 0.1f;
  static constexpr float kMeshCellSize = 0.25f;
  static constexpr float kMeshBlockSize = 1.0f;

  void Build(const World& world);

  const std::vector<PlaneCandidate>& planes() const { return _planes; }
  // The candidate a world triangle belongs to, or -1.
  int TrianglePlane(uint32_t triangle) const {
    return triangle < _trianglePlane.size() ? _trianglePlane[triangle] : -1;
  }
  uint32_t planeCellCount() const { return _planeCells; }
  // The cell of candidate `plane` under a point on it, clamped to its grid.
  uint32_t PlaneCellAt(int plane, engine::Vector3 point) const;

  const std::vector<MeshPatch>& patches() const { return _patches; }
  const std::vector<MeshBlockPatches>& blocks() const { return _blocks; }
  std::span<const engine::Vector3> patchVertices() const { return _patchVertices; }
  // The patch of `object`'s face with that (unit, outward) normal at a point on it, or -1 when
  // none is there (the part of the face there is hidden). A point on a cell boundary is looked
  // up on both sides of the face.
  int MeshPatchAt(engine::Vector3 point, engine::Vector3 normal, uint32_t object) const;
  // Bytes the mesh patches and their lookup take.
  size_t meshBytes() const;

 private:
  void BuildPlanes(const World& world);
  void BuildMeshPatches(const World& world);
  int PatchIn(uint64_t cellKey, engine::Vector3 normal, uint32_t object) const;

  std::vector<PlaneCandidate> _planes;
  std::vector<int> _trianglePlane;
  uint32_t _planeCells = 0;

  std::vector<MeshPatch> _patches;  // by block, then cell
  std::vector<MeshBlockPatches> _blocks;
  std::vector<engine::Vector3> _patchVertices;
  // The cells that hold patches, by key, for lookups by position.
  struct CellEntry {
    uint64_t key;
    uint32_t firstPatch;
    uint32_t patchCount;
  };
  std::vector<CellEntry> _cellIndex;
};

}  // namespace arplatform::sim

// What the simulated sensors can discover in a world, prepared once when the world is built:
//   * plane candidates: the flat, horizontal (facing up) or vertical faces of objects that may
//     become detected planes, each with a grid of cells in its own plane frame; a session marks
//     the cells its sensor rays hit and reports a plane once enough of them are seen;
//   * mesh cells: the world's surfaces clipped into cubes of `kMeshCellSize`, grouped into
//     blocks of `kMeshBlockSize`; a session's mesh shows the cells its sensor rays have hit.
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

struct MeshCell {
  int x = 0, y = 0, z = 0;   // cell coordinates: floor(world / kMeshCellSize)
  uint32_t block = 0;        // index into WorldSurfaces::blocks()
  uint32_t firstVertex = 0;  // its triangles: 3 vertices each in cellVertices()
  uint32_t vertexCount = 0;
};

struct MeshBlockCells {
  int x = 0, y = 0, z = 0;      // block coordinates: floor(world / kMeshBlockSize)
  std::vector<uint32_t> cells;  // indices into WorldSurfaces::cells()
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

  const std::vector<MeshCell>& cells() const { return _cells; }
  const std::vector<MeshBlockCells>& blocks() const { return _blocks; }
  std::span<const engine::Vector3> cellVertices() const { return _cellVertices; }
  // The mesh cell holding a surface point with that normal, or -1 when no cell there has
  // geometry. Points exactly on a cell boundary are looked up on both sides of the surface.
  int MeshCellAt(engine::Vector3 point, engine::Vector3 normal) const;

 private:
  void BuildPlanes(const World& world);
  void BuildMeshCells(const World& world);
  int CellIndex(engine::Vector3 point) const;

  std::vector<PlaneCandidate> _planes;
  std::vector<int> _trianglePlane;
  uint32_t _planeCells = 0;

  std::vector<MeshCell> _cells;
  std::vector<MeshBlockCells> _blocks;
  std::vector<engine::Vector3> _cellVertices;
  // Dense lookup over the meshed bounds: cell index + 1, 0 for an empty cell.
  std::vector<uint32_t> _cellGrid;
  int _gridMin[3] = {0, 0, 0};
  int _gridDims[3] = {0, 0, 0};
};

}  // namespace arplatform::sim

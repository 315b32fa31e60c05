// The furnished room every gameboard benchmark program measures: a 15 m x 15 m floor
// (100 x 100 tiles of 0.15 m) with tall shelves and a pillar the scan rays cannot see over,
// a cabinet, a table 0.7 m and a sofa 0.45 m high to jump onto, stools, a pit and a trench.
// One generator gives the same room to the gameboard (as a height field and a scanned board),
// to Boost Graph (the board's floor tiles) and to Recast/Detour (the triangles of that field).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/vector3.h"
#include "gameboard/game_board.h"
#include "gameboard/test_support/height_field.h"

namespace Korvel::TORVExamples::Gameboard::Bench {

struct Block {
  const char* name;
  int x0, z0, x1, z1;  // tiles, half-open
  float height;        // NaN: a hole
};

class Scene {
 public:
  static constexpr float kTileSize = 0.15f;
  static constexpr int kTiles = 100;
  // Height the scan rays start from (a hand-held phone).
  static constexpr float kEyeHeight = 1.5f;

  Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const Testing::HeightField& Field() const { return _field; }
  const std::vector<Block>& Blocks() const { return _blocks; }

  // A board of the example scene's settings, scanned over the whole room on a lattice of
  // 0.75 m scans plus one scan on each piece of furniture. The scene must outlive it.
  std::unique_ptr<GameBoard> ScannedBoard() const;
  // The scan origins used by ScannedBoard, in order; the scan benchmark cycles through them.
  std::vector<engine::Vector3> ScanOrigins() const;

  // Places the benchmarks route between, at the height of the surface under them.
  static engine::Vector3 TileCentre(int x, int z, float y) {
    return {kTileSize * (static_cast<float>(x) + 0.5f), y, kTileSize * (static_cast<float>(z) + 0.5f)};
  }
  engine::Vector3 FloorStart() const { return TileCentre(2, 2, 0.0f); }
  engine::Vector3 FloorGoal() const { return TileCentre(97, 97, 0.0f); }
  engine::Vector3 TableTop() const { return TileCentre(35, 42, 0.7f); }
  // On top of a 2 m shelf: no surface there and none reachable.
  engine::Vector3 Unreachable() const { return TileCentre(25, 93, 2.0f); }

  // Triangle soup of the field (tops of every cell plus the walls between cells of different
  // heights), x, y, z per vertex, three indices per triangle, counter-clockwise seen from above.
  void Triangles(std::vector<float>& vertices, std::vector<int>& triangles) const;

 private:
  Testing::HeightField _field;
  std::vector<Block> _blocks;
};

// The benchmark programs' shared room, made once per process, and a board that has scanned it
// (built on first use, then reused by every benchmark of the program).
const Scene& TheScene();
GameBoard& SteadyBoard();

}  // namespace Korvel::TORVExamples::Gameboard::Bench

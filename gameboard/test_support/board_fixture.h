// A board over a height field, for tests: tiles and height cells coincide (cell (x, z) is
// tile (x, z), or shifted by an origin), and scans are centred on tile centres so that a scan of range 0.75 m samples
// tiles c - 5 .. c + 4 and judges tiles c - 4 .. c + 3 around its centre tile c.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/vector3.h"
#include "gameboard/game_board.h"
#include "gameboard/test_support/height_field.h"

namespace Korvel::TORVExamples::Gameboard::Testing {

struct BoardFixture {
  static constexpr float kTile = 0.15f;
  static constexpr float kRange = 0.75f;
  static constexpr float kEye = 2.0f;

  HeightField field;
  GameBoard board;

  // Height cell (i, j) lies under tile (origin + i, origin + j).
  explicit BoardFixture(int size = 96, BoardConfiguration settings = BoardConfiguration::Default(), int origin = 0)
      : field(size, size, settings.TileSize, 0.0f, settings.TileSize * static_cast<float>(origin),
              settings.TileSize * static_cast<float>(origin)),
        board(settings, field.Caster()) {}

  static engine::Vector3 Centre(int x, int z, float y = kEye) {
    return {kTile * static_cast<float>(x) + kTile * 0.5f, y, kTile * static_cast<float>(z) + kTile * 0.5f};
  }
  void ScanAt(int x, int z, float range = kRange) { board.Scan(Centre(x, z), range); }

  // Tiles of a surface, sorted, for comparisons that do not depend on enumeration order.
  static std::vector<std::pair<int, int>> TilesOf(const Surface& surface) {
    std::vector<std::pair<int, int>> tiles;
    for (const GridNode& n : surface.Elements()) tiles.emplace_back(n.Coordinates.x, n.Coordinates.y);
    std::sort(tiles.begin(), tiles.end());
    return tiles;
  }
  // The square x0 <= x <= x1, z0 <= z <= z1, sorted like TilesOf.
  static std::vector<std::pair<int, int>> Square(int x0, int z0, int x1, int z1) {
    std::vector<std::pair<int, int>> tiles;
    for (int x = x0; x <= x1; ++x) {
      for (int z = z0; z <= z1; ++z) tiles.emplace_back(x, z);
    }
    return tiles;
  }
};

}  // namespace Korvel::TORVExamples::Gameboard::Testing

/*
 * Stamps a table of blocks onto a flat height field and derives the room's other forms from it: a
 * scanned board and a triangle soup. The field and the blocks are set in the constructor and only
 * read afterwards. The shared room and board are function-local statics; creating the board
 * creates the room first, so the room is also destroyed last, as the board requires.
 */
#include "bench/gameboard/scene_generator.h"

#include <cmath>

namespace Korvel::TORVExamples::Gameboard::Bench {

namespace {
constexpr float kHole = Testing::HeightField::kHole;
// Depth that the walls of holes and of the room's edge reach down to.
constexpr float kPitDepth = -1.0f;
}  // namespace

Scene::Scene() : _field(kTiles, kTiles, kTileSize, 0.0f) {
  // Ranges are half-open, so the sofa seat ending at z 76 and the back starting there share no
  // tile.
  _blocks = {
      {"shelf", 10, 90, 40, 96, 2.0f},   {"pillar", 48, 48, 53, 53, 2.5f},     {"cabinet", 70, 5, 85, 12, 0.9f},
      {"table", 30, 40, 41, 46, 0.7f},   {"sofa seat", 60, 70, 74, 76, 0.45f}, {"sofa back", 60, 76, 74, 78, 0.85f},
      {"stool", 80, 50, 85, 55, 0.45f},  {"stool", 15, 70, 20, 75, 0.45f},     {"pit", 20, 15, 27, 60, kHole},
      {"trench", 55, 30, 95, 34, kHole},
  };
  for (const Block& b : _blocks) _field.Fill(b.x0, b.z0, b.x1, b.z1, b.height);
}

std::vector<engine::Vector3> Scene::ScanOrigins() const {
  // Every 6 tiles from 3 to 93, then 96: a scan judges its centre -4 .. +3, and a centre on
  // the room's last tile would be rejected (its window reaches past the edge).
  std::vector<int> lattice;
  for (int v = 3; v <= 93; v += 6) lattice.push_back(v);
  lattice.push_back(96);
  std::vector<engine::Vector3> origins;
  for (int x : lattice) {
    for (int z : lattice) origins.push_back(TileCentre(x, z, kEyeHeight));
  }
  // The 17 lattice values give 289 scans, and the 8 blocks that are not holes add one each, 297 in
  // all. Holes have no top to scan. Centres round down: the table gives tile (35, 43).
  for (const Block& b : _blocks) {
    if (!std::isnan(b.height)) origins.push_back(TileCentre((b.x0 + b.x1) / 2, (b.z0 + b.z1) / 2, kEyeHeight));
  }
  return origins;
}

std::unique_ptr<GameBoard> Scene::ScannedBoard() const {
  auto board = std::make_unique<GameBoard>(BoardConfiguration::Default(), _field.Caster());
  // Scans reach from -4 to +3 tiles around origins 6 tiles apart, so neighbouring windows overlap
  // by 2 tiles.
  for (const engine::Vector3& origin : ScanOrigins()) board->Scan(origin, 0.75f);
  return board;
}

void Scene::Triangles(std::vector<float>& vertices, std::vector<int>& triangles) const {
  vertices.clear();
  triangles.clear();
  auto vertex = [&](float x, float y, float z) {
    vertices.insert(vertices.end(), {x, y, z});
    return static_cast<int>(vertices.size() / 3 - 1);
  };
  auto quad = [&](engine::Vector3 a, engine::Vector3 b, engine::Vector3 c, engine::Vector3 d) {
    // Splits the quad along a-c into abc and acd. Both keep the corner order, so the caller
    // decides by that order which side faces up.
    int i = vertex(a.x, a.y, a.z), j = vertex(b.x, b.y, b.z), k = vertex(c.x, c.y, c.z), l = vertex(d.x, d.y, d.z);
    triangles.insert(triangles.end(), {i, j, k, i, k, l});
  };
  auto height = [&](int x, int z) {
    if (x < 0 || z < 0 || x >= kTiles || z >= kTiles) return kPitDepth;
    float h = _field.At(x, z);
    return std::isnan(h) ? kPitDepth : h;
  };
  const float t = kTileSize;
  for (int x = 0; x < kTiles; ++x) {
    for (int z = 0; z < kTiles; ++z) {
      float h = _field.At(x, z);
      float x0 = t * static_cast<float>(x), x1 = x0 + t, z0 = t * static_cast<float>(z), z1 = z0 + t;
      if (!std::isnan(h)) quad({x0, h, z0}, {x0, h, z1}, {x1, h, z1}, {x1, h, z0});
      // Walls towards +x and +z between cells of different heights (holes reach kPitDepth).
      float here = height(x, z);
      float east = height(x + 1, z), north = height(x, z + 1);
      // Looking only towards +x and +z keeps the wall between two cells from being emitted twice.
      if (east != here) {
        float lo = std::fmin(here, east), hi = std::fmax(here, east);
        quad({x1, lo, z0}, {x1, hi, z0}, {x1, hi, z1}, {x1, lo, z1});
      }
      if (north != here) {
        float lo = std::fmin(here, north), hi = std::fmax(here, north);
        quad({x0, lo, z1}, {x0, hi, z1}, {x1, hi, z1}, {x1, lo, z1});
      }
    }
  }
}

const Scene& TheScene() {
  static Scene scene;
  return scene;
}

GameBoard& SteadyBoard() {
  static std::unique_ptr<GameBoard> board = TheScene().ScannedBoard();
  return *board;
}

}  // namespace Korvel::TORVExamples::Gameboard::Bench

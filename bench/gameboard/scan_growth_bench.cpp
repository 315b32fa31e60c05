// How scan costs grow with the board: a lattice of 0.75 m scans over a large floor (the first
// and the last tenth of the scans timed apart; a scan merging into a big surface should cost
// what its own patch costs), and one scan over a whole floor (its cost per tile).
// Usage: scan_growth_bench [--quick]   (--quick: a 100 x 100 floor only)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gameboard/board_configuration.h"
#include "gameboard/game_board.h"
#include "gameboard/test_support/height_field.h"

namespace {

using namespace Korvel::TORVExamples::Gameboard;
using Clock = std::chrono::steady_clock;

constexpr float kTileSize = 0.15f;
constexpr float kEye = 1.5f;

// A floor with millimetre bumps, so elevation sums are not all zero.
Testing::HeightField Floor(int tiles) {
  Testing::HeightField field(tiles, tiles, kTileSize, 0.0f);
  for (int x = 0; x < tiles; ++x) {
    for (int z = 0; z < tiles; ++z) field.Set(x, z, 0.001f * static_cast<float>((x * 7 + z * 13) % 5));
  }
  return field;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void Lattice(int tiles) {
  Testing::HeightField field = Floor(tiles);
  GameBoard board(BoardConfiguration::Default(), field.Caster());
  const float range = 0.75f;
  const float extent = static_cast<float>(tiles) * kTileSize;
  std::vector<double> micros;
  for (float x = range; x < extent - range; x += range) {
    for (float z = range; z < extent - range; z += range) {
      const auto start = Clock::now();
      board.Scan({x, kEye, z}, range);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }
  const size_t tenth = std::max<size_t>(1, micros.size() / 10);
  const double first = Median({micros.begin(), micros.begin() + static_cast<std::ptrdiff_t>(tenth)});
  const double last = Median({micros.end() - static_cast<std::ptrdiff_t>(tenth), micros.end()});
  size_t judged = 0;
  for (const auto& s : board.Surfaces()) judged += s->Count();
  std::printf("  lattice of %zu scans of 0.75 m on %d x %d tiles (%zu on the board): first tenth %.1f us, "
              "last tenth %.1f us, last/first %.2f (goal <= 1.2)\n",
              micros.size(), tiles, tiles, judged, first, last, last / first);
}

void WholeArea(int tiles) {
  Testing::HeightField field = Floor(tiles);
  std::vector<double> perTile;
  for (int run = 0; run < 3; ++run) {
    GameBoard board(BoardConfiguration::Default(), field.Caster());
    const float half = static_cast<float>(tiles) * kTileSize * 0.5f;
    const auto start = Clock::now();
    board.Scan({half, kEye, half}, half);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    perTile.push_back(us / (static_cast<double>(tiles) * tiles));
  }
  std::printf("  one scan over %d x %d tiles: %.3f us per tile (median of 3)\n", tiles, tiles, Median(perTile));
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::printf("Gameboard scan growth\n");
  if (quick) {
    Lattice(100);
    WholeArea(100);
    return 0;
  }
  for (int tiles : {90, 1000}) Lattice(tiles);
  for (int tiles : {320, 1000}) WholeArea(tiles);
  return 0;
}

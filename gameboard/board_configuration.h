// Settings of a game board: tile size, spatial chunk size and the thresholds a scan uses to
// accept a tile. A plain value record; GameBoard validates it once at construction and keeps
// its own copy.
#pragma once

#include <cstdint>

namespace Korvel::TORVExamples::Gameboard {

struct BoardConfiguration {
  // Edge length of a tile, metres.
  float TileSize = 0.15f;
  // Approximate edge length of a root quad of the spatial tree, metres.
  float SpatialChunkSize = 10.0f;
  // Edge length, in tiles, of the square window that judges a tile's flatness; odd.
  int KernelSize = 3;
  // A tile is rejected when the standard deviation of its window's heights reaches this, metres.
  float KernelStdDevTol = 0.2f;
  // A tile is rejected when its window's slope measure reaches this, degrees; at most 40.
  float MaxSlope = 25.0f;
  // A tile is rejected when its elevation is at or below this, metres.
  float MinElevation = -10.0f;
  // Largest height step that still connects neighbouring tiles, metres; twice this is the
  // tolerance for merging surfaces.
  float StepHeight = 0.1f;
  // Physics layers the scanning rays may hit (bit i = layer i).
  uint32_t LayerMask = 1;

  static constexpr BoardConfiguration Default() { return {}; }
};

}  // namespace Korvel::TORVExamples::Gameboard

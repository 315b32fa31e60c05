// Map from tile to a non-negative 32-bit value, stored as dense 8 x 8 chunks of values found
// through a small hash directory. Neighbouring tiles share a chunk, so the lookups of a path
// search or a flood fill stay within a few cache lines, and a dense surface costs about 4
// bytes per tile. Chunks emptied by Erase stay until Clear() or Release(), and each chunk
// links its neighbours, so a search can step from a tile's cell to its neighbours' directly.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "gameboard/vector2_int.h"

namespace Korvel::TORVExamples::Gameboard {

class TileIndex {
 public:
  static constexpr int32_t kAbsent = -1;

  // The value stored for `tile`, or kAbsent.
  int32_t Find(Vector2Int tile) const {
    int32_t chunk = FindChunk(tile.x >> kBits, tile.y >> kBits);
    return chunk < 0 ? kAbsent : _chunks[static_cast<size_t>(chunk)].values[Local(tile)];
  }
  // The cell of `tile` (chunk * 64 + position in the chunk) if it is stored, else kAbsent.
  // Cells are dense, stable until Clear() or Release(), and neighbouring tiles mostly share a
  // chunk, so arrays indexed by cell keep neighbours together.
  int32_t FindCell(Vector2Int tile) const {
    int32_t chunk = FindChunk(tile.x >> kBits, tile.y >> kBits);
    if (chunk < 0) return kAbsent;
    size_t local = Local(tile);
    return _chunks[static_cast<size_t>(chunk)].values[local] < 0
               ? kAbsent
               : chunk * (kSide * kSide) + static_cast<int32_t>(local);
  }
  // The cells of `tile + offsets[i]`, where `cell` is the (stored) cell of `tile` and every
  // offset is within one tile; kAbsent where not stored. Uses no hashing: a chunk knows its
  // neighbouring chunks.
  void CellsAround(int32_t cell, const Vector2Int (&offsets)[8], int32_t (&cells)[8]) const {
    const Chunk& chunk = _chunks[static_cast<size_t>(cell >> (2 * kBits))];
    const int32_t local = cell & (kSide * kSide - 1);
    const int32_t lx = local & (kSide - 1), ly = local >> kBits;
    if (lx > 0 && ly > 0 && lx < kSide - 1 && ly < kSide - 1) {
      const int32_t base = cell - local;
#pragma GCC unroll 8
      for (size_t i = 0; i < 8; ++i) {
        const int32_t at = local + offsets[i].y * kSide + offsets[i].x;
        cells[i] = chunk.values[static_cast<size_t>(at)] < 0 ? kAbsent : base + at;
      }
      return;
    }
#pragma GCC unroll 8
    for (size_t i = 0; i < 8; ++i) {
      // x and y lie in -1 .. kSide, so the shifts give the chunk step without branches.
      const int32_t x = lx + offsets[i].x, y = ly + offsets[i].y;
      const int32_t other = chunk.around[static_cast<size_t>(((y >> kBits) + 1) * 3 + (x >> kBits) + 1)];
      const int32_t at = (y & (kSide - 1)) * kSide + (x & (kSide - 1));
      cells[i] = other < 0 || _chunks[static_cast<size_t>(other)].values[static_cast<size_t>(at)] < 0
                     ? kAbsent
                     : other * (kSide * kSide) + at;
    }
  }
  // One past the largest cell.
  size_t CellCount() const { return _chunks.size() * kSide * kSide; }
  // Inserts or overwrites; `value` must be non-negative.
  void Set(Vector2Int tile, int32_t value);
  // Removes `tile`; false when it was not stored.
  bool Erase(Vector2Int tile);
  // Removes every entry and keeps the capacity.
  void Clear();
  // Removes every entry and frees the storage.
  void Release();
  void Reserve(size_t count);

  size_t Size() const { return _size; }
  size_t AllocatedBytes() const {
    return _chunks.capacity() * sizeof(Chunk) + _directory.capacity() * sizeof(DirectorySlot);
  }

  // Fibonacci hashing of a packed pair; used for chunk keys here and tile keys elsewhere.
  static uint64_t Mix(Vector2Int key) {
    uint64_t packed = (static_cast<uint64_t>(static_cast<uint32_t>(key.x)) << 32) | static_cast<uint32_t>(key.y);
    return packed * 0x9E3779B97F4A7C15ull;
  }

 private:
  static constexpr int kBits = 3;
  static constexpr int kSide = 1 << kBits;

  struct Chunk {
    std::array<int32_t, kSide * kSide> values;
    // Indices of the surrounding chunks, [(dy + 1) * 3 + dx + 1], kAbsent where there is none;
    // [4] is the chunk itself.
    std::array<int32_t, 9> around;
  };
  struct DirectorySlot {
    int32_t cx;
    int32_t cy;
    int32_t chunk;  // kAbsent marks an empty slot
  };

  static size_t Local(Vector2Int tile) {
    return static_cast<size_t>((tile.y & (kSide - 1)) * kSide + (tile.x & (kSide - 1)));
  }
  int32_t FindChunk(int32_t cx, int32_t cy) const {
    if (_directory.empty()) return kAbsent;
    for (size_t i = static_cast<size_t>(Mix({cx, cy}) >> _shift);; i = (i + 1) & _mask) {
      const DirectorySlot& s = _directory[i];
      if (s.chunk < 0 || (s.cx == cx && s.cy == cy)) return s.chunk;
    }
  }
  int32_t AddChunk(int32_t cx, int32_t cy);
  void Rehash(size_t capacity);

  std::vector<Chunk> _chunks;
  std::vector<DirectorySlot> _directory;
  size_t _mask = 0;
  int _shift = 63;
  size_t _size = 0;
};

}  // namespace Korvel::TORVExamples::Gameboard

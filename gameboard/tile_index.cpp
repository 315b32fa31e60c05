/*
 * Maps tiles to non-negative values through square chunks of slots, which are found by chunk
 * coordinates in an open-addressed directory. Set creates chunks on demand through AddChunk, which
 * may call Rehash first. A chunk keeps its index until Clear or Release, so directory slots and
 * neighbour links can store it.
 */
#include "gameboard/tile_index.h"

#include <bit>

namespace Korvel::TORVExamples::Gameboard {

void TileIndex::Set(Vector2Int tile, int32_t value) {
  const int32_t cx = tile.x >> kBits, cy = tile.y >> kBits;
  int32_t chunk = FindChunk(cx, cy);
  if (chunk < 0) chunk = AddChunk(cx, cy);
  // Taken only after AddChunk, whose push_back may move the chunks.
  int32_t& slot = _chunks[static_cast<size_t>(chunk)].values[Local(tile)];
  if (slot < 0) ++_size;
  slot = value;
}

bool TileIndex::Erase(Vector2Int tile) {
  int32_t chunk = FindChunk(tile.x >> kBits, tile.y >> kBits);
  if (chunk < 0) return false;
  int32_t& slot = _chunks[static_cast<size_t>(chunk)].values[Local(tile)];
  if (slot < 0) return false;
  // The chunk stays even when empty, which keeps neighbour links and probe chains intact.
  slot = kAbsent;
  --_size;
  return true;
}

void TileIndex::Clear() {
  _chunks.clear();
  for (DirectorySlot& s : _directory) s.chunk = kAbsent;
  _size = 0;
}

void TileIndex::Release() {
  std::vector<Chunk>().swap(_chunks);
  std::vector<DirectorySlot>().swap(_directory);
  _mask = 0;
  _shift = 63;
  _size = 0;
}

void TileIndex::Reserve(size_t count) {
  // A compact blob of `count` tiles touches about count / 64 chunks plus its rim.
  size_t chunks = count / (kSide * kSide) + 4;
  _chunks.reserve(chunks);
  // For 500 tiles, 7 + 4 = 11 chunks ask for 22 slots, rounded up to 32.
  size_t capacity = std::bit_ceil(chunks * 2 > 8 ? chunks * 2 : size_t{8});
  if (capacity > _directory.size()) Rehash(capacity);
}

int32_t TileIndex::AddChunk(int32_t cx, int32_t cy) {
  // Keeps the directory at most half full, so a probe always meets an empty slot and ends; the
  // fifth chunk grows 8 slots to 16.
  if ((_chunks.size() + 1) * 2 > _directory.size()) Rehash(_directory.empty() ? 8 : _directory.size() * 2);
  Chunk chunk;
  chunk.values.fill(kAbsent);
  chunk.around.fill(kAbsent);
  const int32_t index = static_cast<int32_t>(_chunks.size());
  chunk.around[4] = index;
  // Link both ways with the neighbouring chunks that exist.
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      int32_t other = FindChunk(cx + dx, cy + dy);
      if (other < 0) continue;
      chunk.around[static_cast<size_t>((dy + 1) * 3 + dx + 1)] = other;
      // The same link seen from the other side: for dx = 1, dy = 0 the new chunk uses entry 5 and
      // its neighbour entry 3.
      _chunks[static_cast<size_t>(other)].around[static_cast<size_t>((1 - dy) * 3 + 1 - dx)] = index;
    }
  }
  _chunks.push_back(chunk);
  for (size_t i = static_cast<size_t>(Mix({cx, cy}) >> _shift);; i = (i + 1) & _mask) {
    if (_directory[i].chunk < 0) {
      _directory[i] = {cx, cy, index};
      return index;
    }
  }
}

void TileIndex::Rehash(size_t capacity) {
  std::vector<DirectorySlot> old = std::move(_directory);
  _directory.assign(capacity, DirectorySlot{0, 0, kAbsent});
  _mask = capacity - 1;
  // The hash's top bits pick the slot: capacity 8 gives a shift of 61 and indices 0 to 7.
  _shift = 64 - std::countr_zero(capacity);
  for (const DirectorySlot& s : old) {
    if (s.chunk < 0) continue;
    for (size_t i = static_cast<size_t>(Mix({s.cx, s.cy}) >> _shift);; i = (i + 1) & _mask) {
      if (_directory[i].chunk < 0) {
        _directory[i] = s;
        break;
      }
    }
  }
}

}  // namespace Korvel::TORVExamples::Gameboard

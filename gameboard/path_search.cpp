/*
 * Finds tile paths by best-first search, ordering open tiles by path cost plus straight-line
 * distance to the goal. OnSurface stays on one surface; Global also crosses between surfaces and
 * over gap tiles. Both call Begin to reset the shared buffers, then pop the cheapest record, close
 * it and add or improve its eight neighbours. Records link to their parents by index, and a slot
 * per surface cell or an entry in the gap table leads from a tile to its record. Trace follows the
 * parents back from the goal, or from the closest tile reached, to build the waypoints.
 */
#include "gameboard/path_search.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "gameboard/tile_index.h"

namespace Korvel::TORVExamples::Gameboard {

namespace {

float TileDistance(Vector2Int a, Vector2Int b) {
  // Board tiles lie within +-2^29, so the integer difference stays near 2^30 at most and does not
  // overflow. Tiles (0, 0) and (3, 4) are 5 apart.
  float dx = static_cast<float>(a.x - b.x);
  float dy = static_cast<float>(a.y - b.y);
  return std::sqrt(dx * dx + dy * dy);
}

// Gap table entry of a tile known to lie on no surface that has no record yet.
constexpr int32_t kGapWithoutRecord = -2;

// Utils::ManhattanDistance of each neighbour offset: 1 straight, 2 diagonal.
constexpr int kStepCost[8] = {1, 1, 1, 1, 2, 2, 2, 2};

// Costs are 32-bit; a huge jump penalty saturates instead of overflowing.
int AddCost(int a, int64_t b) {
  // Summed in 64 bits so that the clamps see the true value: 2147483640 + 100 gives 2147483647,
  // not a negative cost that would jump to the front of the open list.
  int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}

engine::Vector3 TileCentre(Vector2Int tile, float elevation, float tileSize) {
  // The tile's y runs along world z. Tile (2, -1) with tile size 0.5 has its centre at x = 1.25, z
  // = -0.25.
  return {tileSize * static_cast<float>(tile.x) + tileSize * 0.5f, elevation,
          tileSize * static_cast<float>(tile.y) + tileSize * 0.5f};
}

}  // namespace

// ---- stamped gap table ----

size_t PathSearch::StampedTileTable::Home(Vector2Int tile) const {
  // Keeps the top bits of the mix, as many as the capacity needs: with 64 slots the shift is 58
  // and the index is 0 to 63.
  return static_cast<size_t>(TileIndex::Mix(tile) >> _shift);
}

int32_t PathSearch::StampedTileTable::Find(Vector2Int tile) const {
  // Returns -1 for an absent tile. The size test also covers a table that has no slots yet, where
  // probing would read out of range.
  if (_size == 0) return -1;
  for (size_t i = Home(tile);; i = (i + 1) & _mask) {
    const Slot& s = _slots[i];
    // A slot of an older generation counts as free and ends the probe. Entries are not removed
    // singly, so no chain has a hole, and Set keeps at least half the slots free, so the loop
    // ends.
    if (s.stamp != _stamp) return -1;
    if (s.x == tile.x && s.y == tile.y) return s.value;
  }
}

void PathSearch::StampedTileTable::Set(Vector2Int tile, int32_t value) {
  // Grows before probing, since the mask and shift change with the capacity. With 64 slots, 32
  // entries fit and the next Set doubles the table to 128.
  if ((_size + 1) * 2 > _slots.size()) Rehash(_slots.empty() ? 64 : _slots.size() * 2);
  for (size_t i = Home(tile);; i = (i + 1) & _mask) {
    Slot& s = _slots[i];
    if (s.stamp != _stamp) {
      s = {tile.x, tile.y, value, _stamp};
      ++_size;
      return;
    }
    if (s.x == tile.x && s.y == tile.y) {
      s.value = value;
      return;
    }
  }
}

void PathSearch::StampedTileTable::NewGeneration() {
  _size = 0;
  // Advancing the stamp empties the table without touching its slots. Stamp 0 marks unused slots,
  // so on wrapping all stamps are cleared and counting restarts at 1; otherwise old entries could
  // match again.
  if (++_stamp == 0) {
    for (Slot& s : _slots) s.stamp = 0;
    _stamp = 1;
  }
}

void PathSearch::StampedTileTable::Rehash(size_t capacity) {
  std::vector<Slot> old = std::move(_slots);
  // The capacity must be a power of two, because the mask and the shift are derived from it.
  _slots.assign(capacity, Slot{0, 0, -1, 0});
  _mask = capacity - 1;
  _shift = 64 - std::countr_zero(capacity);
  _size = 0;
  for (const Slot& s : old) {
    // Only entries of the current generation move over. Set counts them again from zero and cannot
    // rehash here, as the capacity has just grown.
    if (s.stamp == _stamp) Set({s.x, s.y}, s.value);
  }
}

// ---- open list and buffers ----

void PathSearch::Begin(size_t denseSize) {
  // Resets only the slots the previous search used, found through its records, so the cost follows
  // the size of that search and not of the board. This must happen before the record count is
  // cleared.
  for (size_t i = 0; i < _recordCount; ++i) {
    if (_records[i].denseKey >= 0) _slots[static_cast<size_t>(_records[i].denseKey)] = SlotState();
  }
  _recordCount = 0;
  _open.Clear();
  _gapRecords.NewGeneration();
  _expanded = 0;
  // The slots only grow, so the keys of earlier records stay in range for the next reset.
  if (_slots.size() < denseSize) _slots.resize(denseSize);
}

std::vector<Waypoint> PathSearch::Trace(const Record& last, float tileSize) const {
  // Counts the start and gap tiles too, which yield no waypoint, so this is an upper bound. When
  // `last` is the start itself, the path is empty.
  size_t length = 1;
  for (int32_t r = last.parent; r >= 0; r = _records[static_cast<size_t>(r)].parent) ++length;
  std::vector<Waypoint> path;
  path.reserve(length);
  const Record* node = &last;
  // Consecutive waypoints mostly share a surface: its owner is locked once per run of them and
  // copied, rather than locked again for every waypoint.
  const Surface* owned = nullptr;
  std::shared_ptr<const Surface> owner;
  while (node->parent >= 0) {
    const Record& parent = _records[static_cast<size_t>(node->parent)];
    // Gap tiles are passed over: a path across surface A, one gap tile and surface B has waypoints
    // on A and B only.
    if (node->surfaceIndex >= 0) {
      const Surface* surface = SurfaceAt(node->surfaceIndex);
      if (surface != owned) {
        owner = surface->shared_from_this();
        owned = surface;
      }
      auto type = SurfaceAt(parent.surfaceIndex) != surface ? Waypoint::MovementType::SurfaceEntry
                                                            : Waypoint::MovementType::Walk;
      path.emplace_back(owner, TileCentre(node->tile, node->elevation, tileSize), type);
    }
    node = &parent;
  }
  // The waypoints were gathered from the goal back to the start.
  std::reverse(path.begin(), path.end());
  return path;
}

// ---- single surface ----

std::vector<Waypoint> PathSearch::OnSurface(const Surface& surface, Vector2Int source, Vector2Int destination,
                                            float tileSize, Vector2Int& closestCoordinateToDestination) {
  Begin(surface.CellCount());
  _single = &surface;
  // A search that starts on the destination (a local-mode hop landing on the goal) still runs:
  // the destination is found as a neighbour of the first expanded tiles, so the path steps off
  // and back onto it.
  const float elevation = surface.Elevation();
  // In order: tile, parent record, path cost, distance to goal, elevation, surface index, run of
  // gap tiles, dense key, closed flag. With a single surface the key is the cell itself, negative
  // if the source lies off the surface.
  Record start{source, -1, 0, TileDistance(source, destination), elevation, 0, 0, surface.CellOf(source), 0};
  const float startCost = start.costToGoal;
  // The start becomes record 0, since Begin has just emptied the records.
  if (start.denseKey >= 0) Slot(static_cast<size_t>(start.denseKey)) = {0, startCost, start.costToGoal, 0};
  _open.Insert(startCost, AddRecord(start));

  int32_t closest = 0;
  float best = start.costToGoal;
  // Cells are unique per tile, so the destination is recognised by its cell.
  const int32_t destinationCell = surface.CellOf(destination);
  int32_t cells[8];
  while (!_open.Empty()) {
    const int32_t current = _open.PopFront();
    const Record& c = _records[static_cast<size_t>(current)];
    if (c.denseKey >= 0) _slots[static_cast<size_t>(c.denseKey)].closed = 1;
    ++_expanded;
    if (c.costToGoal < best) {
      closest = current;
      best = c.costToGoal;
    }
    const Vector2Int tile = c.tile;
    const int costToThis = c.costToThis;
    if (c.denseKey >= 0) {
      surface.CellsAround(c.denseKey, kNeighbourOffsets, cells);
    } else {
      // Only a start off the surface has no cell, so its neighbours are looked up by tile.
      for (size_t i = 0; i < 8; ++i) cells[i] = surface.CellOf(tile + kNeighbourOffsets[i]);
    }
#pragma GCC unroll 8
    for (size_t i = 0; i < 8; ++i) {
      const int32_t cell = cells[i];
      if (cell < 0) continue;
      const Vector2Int n = tile + kNeighbourOffsets[i];
      // Tested before the closed flag, because a search that starts on its goal has already closed
      // that cell. A destination off the surface has a negative cell and never matches, so the
      // search runs until the open list is empty.
      if (cell == destinationCell) {
        closestCoordinateToDestination = n;
        return Trace(Record{n, current, 0, 0.0f, elevation, 0, 0, cell, 0}, tileSize);
      }
      SlotState& state = Slot(static_cast<size_t>(cell));
      if (state.closed != 0) continue;
      const int cost = AddCost(costToThis, kStepCost[i]);
      // A slot seen before has a record, and with it its distance to the goal.
      int32_t record = state.record;
      const float toGoal = record >= 0 ? state.toGoal : TileDistance(destination, n);
      const float total = toGoal + static_cast<float>(cost);
      const Record made{n, current, cost, toGoal, elevation, 0, 0, cell, 0};
      if (record >= 0) {
        // On equal cost the earlier parent stays. Otherwise the entry is removed under the exact
        // cost it was inserted with, which is why the slot stores the total.
        if (state.cost <= total) continue;
        _open.Remove(state.cost, record);
        _records[static_cast<size_t>(record)] = made;
      } else {
        // Slot state is written only once a record owns it, so that the next search resets it.
        record = AddRecord(made);
        state.record = record;
        state.toGoal = toGoal;
      }
      state.cost = total;
      _open.Insert(total, record);
    }
  }
  // The goal was not reached: the path leads to the expanded tile nearest to it in a straight
  // line, the first one on a tie.
  const Record& end = _records[static_cast<size_t>(closest)];
  closestCoordinateToDestination = end.tile;
  return Trace(end, tileSize);
}

// ---- all surfaces and gaps ----

std::vector<Waypoint> PathSearch::Global(std::span<const std::shared_ptr<const Surface>> surfaces,
                                         size_t startSurfaceIndex, Vector2Int source, Vector2Int destination,
                                         const AgentConfiguration& agent, float tileSize) {
  _surfaceBase.resize(surfaces.size());
  size_t denseSize = 0;
  for (size_t i = 0; i < surfaces.size(); ++i) {
    // Each surface's cells follow those of the surfaces before it. Surfaces of 100, 0 and 40 cells
    // get bases 0, 100 and 100, so cell 5 of the third has key 105.
    _surfaceBase[i] = static_cast<int32_t>(denseSize);
    denseSize += surfaces[i]->CellCount();
  }
  // Dense keys are 32-bit. Checked before Begin, so no truncated base is ever used as a key.
  if (denseSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("The board has too many tiles to search at once.");
  }
  Begin(denseSize);
  _single = nullptr;
  _searched = surfaces;
  // The index is not checked; it must be less than the number of surfaces.
  const Surface& startSurface = *surfaces[startSurfaceIndex];
  Record start{source,
               -1,
               0,
               TileDistance(source, destination),
               startSurface.Elevation(),
               static_cast<int32_t>(startSurfaceIndex),
               0,
               -1,
               0};
  if (int32_t cell = startSurface.CellOf(source); cell >= 0) {
    start.denseKey = _surfaceBase[startSurfaceIndex] + cell;
    Slot(static_cast<size_t>(start.denseKey)) = {0, start.costToGoal, start.costToGoal, 0};
  }
  _open.Insert(start.costToGoal, AddRecord(start));

  const float jump = agent.JumpDistance;
  int32_t closest = 0;
  float best = start.costToGoal;
  int32_t cells[8];
  while (!_open.Empty()) {
    const int32_t current = _open.PopFront();
    Record& c = _records[static_cast<size_t>(current)];
    // Gap tiles have no slot, so their closed state lives in the record.
    c.closed = 1;
    if (c.denseKey >= 0) _slots[static_cast<size_t>(c.denseKey)].closed = 1;
    ++_expanded;
    // Gap tiles are never taken as closest, so a path that misses the goal still ends on a
    // surface.
    if (c.surfaceIndex >= 0 && c.costToGoal < best) {
      closest = current;
      best = c.costToGoal;
    }
    const Vector2Int tile = c.tile;
    const int costToThis = c.costToThis;
    const float elevation = c.elevation;
    const int offRun = c.offRun;
    const int32_t currentSurface = c.surfaceIndex;
    if (currentSurface >= 0 && c.denseKey >= 0) {
      surfaces[static_cast<size_t>(currentSurface)]->CellsAround(
          c.denseKey - _surfaceBase[static_cast<size_t>(currentSurface)], kNeighbourOffsets, cells);
    } else if (currentSurface >= 0) {
      for (size_t i = 0; i < 8; ++i)
        cells[i] = surfaces[static_cast<size_t>(currentSurface)]->CellOf(tile + kNeighbourOffsets[i]);
    } else {
      // A gap tile has no current surface, so every neighbour goes through the gap table and the
      // surface list.
      std::fill(std::begin(cells), std::end(cells), -1);
    }
    for (size_t i = 0; i < 8; ++i) {
      const Vector2Int n = tile + kNeighbourOffsets[i];
      // The current surface first, then the first surface of the list that holds the tile.
      // A tile found on none is remembered in the gap table (kGapWithoutRecord until it gets a
      // record), so each gap tile runs through the surfaces once per search.
      int32_t surfaceIndex = cells[i] >= 0 ? currentSurface : -1, cell = cells[i];
      // -1 means not in the table, kGapWithoutRecord a known gap tile, and 0 or more the record of
      // a gap tile.
      int32_t gapEntry = -1;
      if (surfaceIndex < 0) {
        gapEntry = _gapRecords.Find(n);
        for (size_t k = 0; gapEntry == -1 && surfaceIndex < 0 && k < surfaces.size(); ++k) {
          if (static_cast<int32_t>(k) == currentSurface) continue;
          cell = surfaces[k]->CellOf(n);
          if (cell >= 0) surfaceIndex = static_cast<int32_t>(k);
        }
        if (surfaceIndex < 0 && gapEntry == -1) {
          gapEntry = kGapWithoutRecord;
          _gapRecords.Set(n, kGapWithoutRecord);
        }
      }
      const bool off = surfaceIndex < 0;
      // A gap tile takes the elevation of the tile it is reached from, so the height difference of
      // a jump is met only on landing.
      const float nextElevation = off ? elevation : surfaces[static_cast<size_t>(surfaceIndex)]->Elevation();
      const int run = off ? offRun + 1 : 0;
      const float dy = nextElevation - elevation;
      const float reach = tileSize * static_cast<float>(run);
      // Over a gap dy is 0 and the run alone counts; on a surface the run is 0 and only the height
      // counts. With tiles of 0.25 and a jump distance of 1, four gap tiles in a row pass and a
      // fifth (1.25) does not.
      if (jump < std::sqrt(dy * dy + reach * reach)) continue;
      const int32_t denseKey = off ? -1 : _surfaceBase[static_cast<size_t>(surfaceIndex)] + cell;
      // The first sight of the goal ends the search, before the cost of the last step is weighed.
      // A destination in a gap is not matched here.
      if (!off && n == destination) {
        return Trace(Record{n, current, 0, 0.0f, nextElevation, surfaceIndex, 0, denseKey, 0}, tileSize);
      }
      SlotState* state = off ? nullptr : &Slot(static_cast<size_t>(denseKey));
      int32_t record = off ? std::max(gapEntry, -1) : state->record;
      if (off ? (record >= 0 && _records[static_cast<size_t>(record)].closed != 0) : state->closed != 0) continue;
      // Charged for each gap tile and each change of height, but not for landing at the same
      // height. With a penalty of 2, two straight gap tiles and a level landing cost 3 + 3 + 1 =
      // 7.
      const int64_t penalty = (off || dy != 0.0f) ? agent.JumpPenalty : 0;
      const int cost = AddCost(costToThis, kStepCost[i] + penalty);
      const float toGoal = state != nullptr && record >= 0 ? state->toGoal : TileDistance(destination, n);
      const float total = toGoal + static_cast<float>(cost);
      const Record made{n, current, cost, toGoal, nextElevation, surfaceIndex, run, denseKey, 0};
      if (record >= 0) {
        const Record& known = _records[static_cast<size_t>(record)];
        // A gap record's total is rebuilt by the same sum that produced its key in the open list,
        // so Remove finds the entry.
        const float knownCost = off ? known.costToGoal + static_cast<float>(known.costToThis) : state->cost;
        if (knownCost <= total) continue;
        _open.Remove(knownCost, record);
        _records[static_cast<size_t>(record)] = made;
      } else {
        record = AddRecord(made);
        if (off) {
          // Replaces the kGapWithoutRecord mark, so later visits find the record.
          _gapRecords.Set(n, record);
        } else {
          state->record = record;
          state->toGoal = toGoal;
        }
      }
      if (state != nullptr) state->cost = total;
      _open.Insert(total, record);
    }
  }
  return Trace(_records[static_cast<size_t>(closest)], tileSize);
}

}  // namespace Korvel::TORVExamples::Gameboard

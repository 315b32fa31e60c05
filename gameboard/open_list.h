// The open list of the path searches: entries (cost, record) in ascending cost, ordered
// exactly as Utils::InsertIntoSortedList orders a plain array, including where a new entry goes
// among entries of equal cost. It is faster than the plain array in two ways that do not change
// the order:
//   - The bisection's probes depend only on where the run of equal costs lies, so the index is
//     found with a branch-free lower bound, a short scan of that run and, when the run is not
//     empty, a replay of the probes on indices alone.
//   - The entries sit back to front in a buffer with room at both ends: the front is the last
//     entry, and an insertion or removal shifts whichever side of it is shorter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Korvel::TORVExamples::Gameboard {

class OpenList {
 public:
  struct Entry {
    float cost;
    int32_t record;
  };

  void Clear();
  bool Empty() const { return _head == _tail; }
  size_t Size() const { return _tail - _head; }
  // Inserts where Utils::InsertIntoSortedList would insert into the ascending list.
  void Insert(float cost, int32_t record);
  // Removes the entry of `record`, which must be present with this `cost`.
  void Remove(float cost, int32_t record);
  // Removes the front (lowest cost) entry and returns its record.
  int32_t PopFront() {
    int32_t record = _buffer[--_tail].record;
    if (_head == _tail) Clear();
    return record;
  }
  // Entry `index` of the ascending list.
  const Entry& At(size_t index) const { return _buffer[_tail - 1 - index]; }

 private:
  void Recentre(size_t capacity);

  std::vector<Entry> _buffer;
  size_t _head = 0;  // entries occupy [_head, _tail) in descending cost
  size_t _tail = 0;
};

}  // namespace Korvel::TORVExamples::Gameboard

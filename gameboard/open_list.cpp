#include "gameboard/open_list.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Korvel::TORVExamples::Gameboard {

void OpenList::Clear() { _head = _tail = _buffer.size() / 2; }

namespace {

constexpr size_t kBlock = 8;

// The number of entries of the descending s[first, last) that cost at least (`strict`: more
// than) `cost`: a prefix of that range.
size_t CountInBlock(const OpenList::Entry* s, size_t first, size_t last, float cost, bool strict) {
  size_t count = 0;
  for (size_t i = first; i < last; ++i) count += (strict ? s[i].cost > cost : s[i].cost >= cost) ? 1 : 0;
  return count;
}

}  // namespace

void OpenList::Insert(float cost, int32_t record) {
  const size_t n = _tail - _head;
  const Entry* s = _buffer.data() + _head;
  // Stored descending: [0, q) cost more, [q, p) cost the same, [p, n) cost less. Counted rather
  // than bisected: the compares do not depend on each other, so they overlap where a bisection
  // would wait for each load in turn. The last entry of every block of 8 picks the block, then
  // the entries of that block are counted.
  size_t blocksP = 0, blocksQ = 0;
  for (size_t j = kBlock; j <= n; j += kBlock) {
    const float c = s[j - 1].cost;
    blocksP += c >= cost ? 1 : 0;
    blocksQ += c > cost ? 1 : 0;
  }
  const size_t firstP = blocksP * kBlock, firstQ = blocksQ * kBlock;
  const size_t p = firstP + CountInBlock(s, firstP, std::min(firstP + kBlock, n), cost, false);
  const size_t q = firstQ + CountInBlock(s, firstQ, std::min(firstQ + kBlock, n), cost, true);
  // In the ascending list, costs below `cost` fill [0, lower) and equal ones [lower, upper).
  const size_t lower = n - p, upper = n - q;
  size_t index = lower;
  if (lower != upper) {
    // The probes of the bisection, on indices alone: it stops at the first probe that lands in
    // the run of equal costs, and one always does since the run is not empty.
    size_t lo = 0, hi = n;
    for (;;) {
      const size_t mid = lo + (hi - lo) / 2;
      const bool below = mid < lower, above = mid >= upper;
      if (!below && !above) {
        index = mid;
        break;
      }
      lo = below ? mid + 1 : lo;
      hi = above ? mid : hi;
    }
  }

  const size_t at = n - index;  // storage position relative to _head
  const bool leftShorter = at <= n - at;
  if (leftShorter ? _head == 0 : _tail == _buffer.size()) Recentre(std::max<size_t>(64, 4 * (n + 1)));
  if (leftShorter) {
    std::memmove(&_buffer[_head - 1], &_buffer[_head], at * sizeof(Entry));
    --_head;
  } else {
    std::memmove(&_buffer[_head + at + 1], &_buffer[_head + at], (n - at) * sizeof(Entry));
    ++_tail;
  }
  _buffer[_head + at] = Entry{cost, record};
}

void OpenList::Remove(float cost, int32_t record) {
  auto first = _buffer.begin() + static_cast<std::ptrdiff_t>(_head);
  auto last = _buffer.begin() + static_cast<std::ptrdiff_t>(_tail);
  auto it = std::partition_point(first, last, [cost](const Entry& e) { return e.cost > cost; });
  while (it != last && it->record != record) ++it;
  assert(it != last);
  if (it == last) return;
  size_t at = static_cast<size_t>(it - first), n = _tail - _head;
  if (at < n - at - 1) {
    std::memmove(&_buffer[_head + 1], &_buffer[_head], at * sizeof(Entry));
    ++_head;
  } else {
    std::memmove(&_buffer[_head + at], &_buffer[_head + at + 1], (n - at - 1) * sizeof(Entry));
    --_tail;
  }
}

// Moves the entries to the middle of the buffer, growing it only when they fill more than a
// quarter of it, so that a search in steady state never allocates here and recentres rarely.
void OpenList::Recentre(size_t capacity) {
  const size_t n = _tail - _head;
  if (4 * (n + 1) <= _buffer.size()) {
    const size_t head = (_buffer.size() - n) / 2;
    std::memmove(&_buffer[head], &_buffer[_head], n * sizeof(Entry));
    _head = head;
    _tail = head + n;
    return;
  }
  std::vector<Entry> buffer(capacity);
  const size_t head = (capacity - n) / 2;
  std::copy(_buffer.begin() + static_cast<std::ptrdiff_t>(_head), _buffer.begin() + static_cast<std::ptrdiff_t>(_tail),
            buffer.begin() + static_cast<std::ptrdiff_t>(head));
  _buffer = std::move(buffer);
  _head = head;
  _tail = head + n;
}

}  // namespace Korvel::TORVExamples::Gameboard

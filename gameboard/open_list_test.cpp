#include "gameboard/open_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/random.h"
#include "gameboard/utils.h"

namespace Korvel::TORVExamples::Gameboard {
namespace {

// Random inserts, removals and pops with few distinct costs (so runs of equal costs are long)
// must leave the list exactly as the plain array kept by Utils::InsertIntoSortedList.
TEST(OpenList, KeepsTheOrderOfInsertIntoSortedList) {
  engine::Random random(7);
  OpenList list;
  std::vector<OpenList::Entry> plain;
  auto compare = [](const OpenList::Entry& a, const OpenList::Entry& b) {
    return a.cost < b.cost ? -1 : (a.cost > b.cost ? 1 : 0);
  };
  int32_t next = 0;
  for (int step = 0; step < 20000; ++step) {
    int action = random.Range(0, 10);
    if (action < 6 || plain.empty()) {
      OpenList::Entry e{static_cast<float>(random.Range(0, 12)) * 0.5f, next++};
      list.Insert(e.cost, e.record);
      Utils::InsertIntoSortedList(plain, e, compare);
    } else if (action < 8) {
      size_t i = static_cast<size_t>(random.Range(0, static_cast<int>(plain.size())));
      list.Remove(plain[i].cost, plain[i].record);
      plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ASSERT_EQ(list.PopFront(), plain.front().record);
      plain.erase(plain.begin());
    }
    ASSERT_EQ(list.Size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(list.At(i).record, plain[i].record) << "step " << step;
    if (step % 5000 == 4999) {
      // Drain and restart, as every search does.
      while (!list.Empty()) list.PopFront();
      plain.clear();
      list.Clear();
    }
  }
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard

/*
 * Builds, checks and searches a complete tree of 256-bit centroids stored in flat arrays. Build
 * picks a depth, lets TreeBuilder cluster the descriptors recursively into centroids and leaf
 * groups, then flattens the groups into _points with offsets in _leafStart. A node is known by its
 * number within its level: child c of node n is n * branching + c, and FirstNodeOfLevel turns that
 * into a place in _centroids. Split, Word and Search share this numbering, so they must change
 * together.
 */
#include "arplatform/localization/vps_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <stdexcept>

#include "arplatform/vision/image_features.h"

namespace arplatform::localization {

namespace {

constexpr size_t kBytes = vision::kDescriptorBytes;
static_assert(kBytes == 32, "the index compares 256-bit descriptors");

using Descriptor = std::array<uint64_t, 4>;

Descriptor Load(const uint8_t* bytes) {
  Descriptor d;
  std::memcpy(d.data(), bytes, kBytes);
  return d;
}

int Distance(const Descriptor& a, const Descriptor& b) {
  return std::popcount(a[0] ^ b[0]) + std::popcount(a[1] ^ b[1]) + std::popcount(a[2] ^ b[2]) +
         std::popcount(a[3] ^ b[3]);
}

size_t Power(int base, int exponent) {
  size_t p = 1;
  for (int i = 0; i < exponent; ++i) p *= static_cast<size_t>(base);
  return p;
}

class TreeBuilder {
 public:
  TreeBuilder(const uint8_t* descriptors, int branching, int depth, std::vector<uint8_t>& centroids,
              std::vector<std::vector<uint32_t>>& leaves)
      : _descriptors(descriptors), _branching(branching), _depth(depth), _centroids(centroids), _leaves(leaves) {}

  // Clusters `members` into the children of node `parent` of level `level - 1`.
  void Split(int level, size_t parent, const std::vector<uint32_t>& members, size_t levelOffset) {
    const size_t b = static_cast<size_t>(_branching);
    std::vector<Descriptor> centres = KMajority(members, level, parent);
    std::vector<std::vector<uint32_t>> groups(b);
    // Members are grouped by the final centres, not by KMajority's last assignment, which can
    // predate the last centre update. Word descends by the same rule (nearest centre, lowest index
    // on a tie), so a descriptor the tree was built from falls in the leaf that stores it.
    for (uint32_t m : members) groups[Nearest(centres, Load(D(m)))].push_back(m);
    for (size_t c = 0; c < b; ++c) {
      std::memcpy(&_centroids[(levelOffset + parent * b + c) * kBytes], centres[c].data(), kBytes);
    }
    if (level == _depth) {
      for (size_t c = 0; c < b; ++c) _leaves[parent * b + c] = std::move(groups[c]);
      return;
    }
    const size_t nextOffset = levelOffset + Power(_branching, level);
    // Empty groups are split too, so that every level is full and node numbers stay computable.
    for (size_t c = 0; c < b; ++c) Split(level + 1, parent * b + c, groups[c], nextOffset);
  }

 private:
  const uint8_t* D(uint32_t i) const { return _descriptors + static_cast<size_t>(i) * kBytes; }

  static size_t Nearest(const std::vector<Descriptor>& centres, const Descriptor& d) {
    size_t best = 0;
    int bestDistance = 257;
    for (size_t c = 0; c < centres.size(); ++c) {
      const int distance = Distance(centres[c], d);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = c;
      }
    }
    return best;
  }

  // k-majority: k-means with Hamming distance, each centre the bitwise majority of its cluster,
  // seeded k-means++ style from a generator fixed by the node (so builds repeat exactly).
  std::vector<Descriptor> KMajority(const std::vector<uint32_t>& members, int level, size_t parent) const {
    const size_t k = static_cast<size_t>(_branching);
    std::vector<Descriptor> centres;
    // With no more members than centres, each member is a centre and the last one is repeated to
    // fill up. Ties go to the lower index, so the repeats get no members. No members at all give
    // zero centres.
    if (members.size() <= k) {
      for (uint32_t m : members) centres.push_back(Load(D(m)));
      while (centres.size() < k) centres.push_back(centres.empty() ? Descriptor{} : centres.back());
      return centres;
    }
    // Level and parent fill separate bits of the seed (a parent number is below 2^30), so nodes
    // draw different sequences. The C++ standard fixes this engine's output, whereas the results
    // of library distributions may differ between implementations; hence the plain % below.
    std::mt19937_64 random(0x9e3779b97f4a7c15ull ^ (static_cast<uint64_t>(level) << 48) ^ parent);
    std::vector<int> nearest(members.size(), 257);
    centres.push_back(Load(D(members[random() % members.size()])));
    while (centres.size() < k) {
      uint64_t total = 0;
      for (size_t i = 0; i < members.size(); ++i) {
        nearest[i] = std::min(nearest[i], Distance(centres.back(), Load(D(members[i]))));
        total += static_cast<uint64_t>(nearest[i]) * static_cast<uint64_t>(nearest[i]);
      }
      // Every member equals a centre already chosen; without this branch the % below would divide
      // by zero.
      if (total == 0) {
        centres.push_back(centres.back());
        continue;
      }
      // Picks a member in proportion to its squared distance. With distances 0, 3, 4 the weights
      // are 0, 9, 16; a pick of 12 passes the 9, leaving 3, and takes the third member.
      uint64_t pick = random() % total;
      size_t chosen = 0;
      for (; chosen + 1 < members.size(); ++chosen) {
        const uint64_t w = static_cast<uint64_t>(nearest[chosen]) * static_cast<uint64_t>(nearest[chosen]);
        if (pick < w) break;
        pick -= w;
      }
      centres.push_back(Load(D(members[chosen])));
    }
    // k is no valid cluster, so the first round always counts as changed and computes centres.
    std::vector<size_t> assigned(members.size(), k);
    std::vector<uint32_t> counts(k * 256);
    std::vector<uint32_t> sizes(k);
    for (int iteration = 0; iteration < 8; ++iteration) {
      bool changed = false;
      for (size_t i = 0; i < members.size(); ++i) {
        const size_t c = Nearest(centres, Load(D(members[i])));
        changed = changed || c != assigned[i];
        assigned[i] = c;
      }
      if (!changed) break;
      std::fill(counts.begin(), counts.end(), 0);
      std::fill(sizes.begin(), sizes.end(), 0);
      for (size_t i = 0; i < members.size(); ++i) {
        const uint8_t* d = D(members[i]);
        uint32_t* bits = &counts[assigned[i] * 256];
        for (size_t byte = 0; byte < kBytes; ++byte)
          for (int bit = 0; bit < 8; ++bit) bits[byte * 8 + static_cast<size_t>(bit)] += (d[byte] >> bit) & 1u;
        ++sizes[assigned[i]];
      }
      // A bit is set only when more than half the members have it: 3 of 4 gives 6 > 4, while 2 of
      // 4 gives 4 > 4 and leaves it clear.
      for (size_t c = 0; c < k; ++c) {
        if (sizes[c] == 0) continue;  // an empty cluster keeps its centre
        uint8_t majority[kBytes] = {};
        for (size_t byte = 0; byte < kBytes; ++byte)
          for (int bit = 0; bit < 8; ++bit)
            if (2 * counts[c * 256 + byte * 8 + static_cast<size_t>(bit)] > sizes[c])
              majority[byte] |= static_cast<uint8_t>(1u << bit);
        centres[c] = Load(majority);
      }
    }
    return centres;
  }

  const uint8_t* _descriptors;
  int _branching, _depth;
  std::vector<uint8_t>& _centroids;
  std::vector<std::vector<uint32_t>>& _leaves;
};

}  // namespace

size_t VpsIndex::NodeCount() const { return FirstNodeOfLevel(_depth + 1); }

// With 16 branches, levels 1, 2 and 3 start at 0, 16 and 272. The root has no centroid and is not
// counted.
size_t VpsIndex::FirstNodeOfLevel(int level) const {
  size_t first = 0;
  for (int l = 1; l < level; ++l) first += Power(_branching, l);
  return first;
}

VpsIndex VpsIndex::Build(const uint8_t* descriptors, size_t count, int branching, size_t targetPerLeaf) {
  if (branching < 2 || branching > 64) throw std::invalid_argument("an index branches 2 to 64 ways");
  VpsIndex index;
  index._branching = branching;
  if (count == 0) return index;
  // For 3000 points, 16 branches and 12 points a leaf, one level holds 16 * 12 = 192, too few, and
  // two hold 256 * 12 = 3072, so the depth is 2.
  int depth = 1;
  while (depth < kMaxDepth && Power(branching, depth) * std::max<size_t>(1, targetPerLeaf) < count) ++depth;
  index._depth = depth;
  index._centroids.assign(index.NodeCount() * kBytes, 0);
  std::vector<std::vector<uint32_t>> leaves(Power(branching, depth));
  std::vector<uint32_t> all(count);
  for (size_t i = 0; i < count; ++i) all[i] = static_cast<uint32_t>(i);
  TreeBuilder(descriptors, branching, depth, index._centroids, leaves).Split(1, 0, all, 0);
  index._leafStart.reserve(leaves.size() + 1);
  index._points.reserve(count);
  for (const auto& leaf : leaves) {
    index._leafStart.push_back(static_cast<uint32_t>(index._points.size()));
    index._points.insert(index._points.end(), leaf.begin(), leaf.end());
  }
  // The closing offset gives the last leaf an end as well; LeafCount leaves it out.
  index._leafStart.push_back(static_cast<uint32_t>(index._points.size()));
  return index;
}

VpsIndex VpsIndex::FromParts(int branching, int depth, std::vector<uint8_t> centroids,
                             std::vector<uint32_t> leafStart, std::vector<uint32_t> points, size_t mapPoints) {
  if (branching < 2 || branching > 64) throw std::invalid_argument("the index does not branch 2 to 64 ways");
  if (depth < 1 || depth > kMaxDepth)
    throw std::invalid_argument("the index is not 1 to " + std::to_string(kMaxDepth) + " levels deep");
  VpsIndex index;
  index._branching = branching;
  index._depth = depth;
  if (centroids.size() != index.NodeCount() * kBytes)
    throw std::invalid_argument("the index's centroids do not fill its tree");
  const size_t leaves = Power(branching, depth);
  // The size is tested first, so front and back are not read from an empty list. Offsets that
  // start at 0, end at points.size() and never fall all stay within points.
  if (leafStart.size() != leaves + 1 || leafStart.front() != 0 || leafStart.back() != points.size())
    throw std::invalid_argument("the index's leaves do not cover its points");
  for (size_t i = 1; i < leafStart.size(); ++i)
    if (leafStart[i] < leafStart[i - 1]) throw std::invalid_argument("the index's leaves overlap");
  // As many entries as map points, all in range and none repeated, leave no point out.
  if (points.size() != mapPoints) throw std::invalid_argument("the index does not hold every map point once");
  std::vector<bool> seen(mapPoints, false);
  for (uint32_t p : points) {
    if (p >= mapPoints || seen[p]) throw std::invalid_argument("the index does not hold every map point once");
    seen[p] = true;
  }
  index._centroids = std::move(centroids);
  index._leafStart = std::move(leafStart);
  index._points = std::move(points);
  return index;
}

int VpsIndex::Word(const uint8_t* descriptor) const {
  if (empty()) return -1;
  const Descriptor d = Load(descriptor);
  const size_t b = static_cast<size_t>(_branching);
  // The descent never turns back: child 3, then child 5 in a 16-way tree of two levels gives word
  // 3 * 16 + 5 = 53.
  size_t node = 0;
  for (int level = 1; level <= _depth; ++level) {
    const size_t first = FirstNodeOfLevel(level) + node * b;
    size_t best = 0;
    int bestDistance = 257;
    for (size_t c = 0; c < b; ++c) {
      const int distance = Distance(d, Load(&_centroids[(first + c) * kBytes]));
      if (distance < bestDistance) {
        bestDistance = distance;
        best = c;
      }
    }
    node = node * b + best;
  }
  return static_cast<int>(node);
}

// mapDescriptors must be the array the index was built from, as _points holds positions in it.
// Branches of all levels share one heap, so after a leaf the search can return to a sibling passed
// over higher up. Only leaves count towards the limit, empty ones included.
VpsIndex::Nearest VpsIndex::Search(const uint8_t* query, const uint8_t* mapDescriptors, int leaves) const {
  Nearest out;
  if (empty()) return out;
  const Descriptor q = Load(query);
  struct Branch {
    int distance;
    int level;
    uint32_t node;  // within its level
  };
  // Nearest first; the heap's storage is kept per thread between searches.
  auto farther = [](const Branch& a, const Branch& b) { return a.distance > b.distance; };
  thread_local std::vector<Branch> heap;
  // The loop below can stop with branches left over from an earlier search.
  heap.clear();
  const size_t b = static_cast<size_t>(_branching);
  auto pushChildren = [&](int level, size_t parent) {
    const size_t first = FirstNodeOfLevel(level) + parent * b;
    for (size_t c = 0; c < b; ++c) {
      const int distance = Distance(q, Load(&_centroids[(first + c) * kBytes]));
      heap.push_back({distance, level, static_cast<uint32_t>(parent * b + c)});
      std::push_heap(heap.begin(), heap.end(), farther);
    }
  };
  pushChildren(1, 0);
  int visited = 0;
  while (!heap.empty() && visited < leaves) {
    std::pop_heap(heap.begin(), heap.end(), farther);
    const Branch next = heap.back();
    heap.pop_back();
    if (next.level < _depth) {
      pushChildren(next.level + 1, next.node);
      continue;
    }
    ++visited;
    for (uint32_t i = _leafStart[next.node]; i < _leafStart[next.node + 1]; ++i) {
      const uint32_t p = _points[i];
      const int distance = Distance(q, Load(mapDescriptors + static_cast<size_t>(p) * kBytes));
      // Distances 40, 30, 35 in turn: 30 moves 40 to second, then 35 replaces it. A later point
      // exactly as near as the best can only become second.
      if (distance < out.bestDistance) {
        out.second = out.best;
        out.secondDistance = out.bestDistance;
        out.best = static_cast<int>(p);
        out.bestDistance = distance;
      } else if (distance < out.secondDistance) {
        out.second = static_cast<int>(p);
        out.secondDistance = distance;
      }
    }
  }
  return out;
}

}  // namespace arplatform::localization

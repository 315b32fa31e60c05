// VpsIndex: a vocabulary tree over a map's binary descriptors, so a picture's features find
// their nearest map points without comparing each with every point. The tree is complete: every
// inner node has `branching` children, down `depth` levels; each node holds a 256-bit centroid
// (the bitwise majority of the descriptors below it) and each leaf the map points nearest to it.
// A search walks the tree best-bin-first by Hamming distance to the centroids and compares the
// query with the points of the first few leaves it reaches.
//
// Built once with its map (deterministically: the same descriptors give the same tree) and kept
// in the map file; a map file without one gets it built when it loads.
//
//   VpsIndex index = VpsIndex::Build(map.descriptors.data(), map.size());
//   VpsIndex::Nearest two = index.Search(queryDescriptor, map.descriptors.data());
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace arplatform::localization {

class VpsIndex {
 public:
  static constexpr int kDefaultBranching = 16;
  static constexpr int kMaxDepth = 6;
  // Leaves whose points a search compares: enough that a descriptor near a cluster's border
  // still meets its true nearest point, few enough to stay far below a full comparison.
  static constexpr int kDefaultLeavesSearched = 10;

  struct Nearest {
    int best = -1, second = -1;  // map point indices, -1 when not found
    int bestDistance = 257, secondDistance = 257;
  };

  // A tree of about `targetPerLeaf` points a leaf (depth chosen from `count`).
  static VpsIndex Build(const uint8_t* descriptors, size_t count, int branching = kDefaultBranching,
                        size_t targetPerLeaf = 12);
  // Checks a tree read from a file against its map; throws std::invalid_argument saying what is wrong.
  static VpsIndex FromParts(int branching, int depth, std::vector<uint8_t> centroids, std::vector<uint32_t> leafStart,
                            std::vector<uint32_t> points, size_t mapPoints);

  bool empty() const { return _depth == 0; }
  int branching() const { return _branching; }
  int depth() const { return _depth; }
  const std::vector<uint8_t>& centroids() const { return _centroids; }  // 32 bytes a node, level by level
  const std::vector<uint32_t>& leafStart() const { return _leafStart; }  // leaves + 1 offsets into points()
  const std::vector<uint32_t>& points() const { return _points; }        // map point indices, leaf by leaf

  // The leaf a descriptor falls in, descending to the nearest child at each level: its word,
  // when the tree serves as a vocabulary. -1 for an empty tree.
  int Word(const uint8_t* descriptor) const;
  size_t LeafCount() const { return _leafStart.empty() ? 0 : _leafStart.size() - 1; }

  // The two nearest map points among those of the first `leaves` leaves reached.
  Nearest Search(const uint8_t* query, const uint8_t* mapDescriptors, int leaves = kDefaultLeavesSearched) const;

  bool operator==(const VpsIndex&) const = default;

 private:
  size_t NodeCount() const;
  size_t FirstNodeOfLevel(int level) const;  // level 1 = the root's children

  int _branching = kDefaultBranching;
  int _depth = 0;
  std::vector<uint8_t> _centroids;
  std::vector<uint32_t> _leafStart;
  std::vector<uint32_t> _points;
};

}  // namespace arplatform::localization

/*
 * Tests the tree on random but repeatable data: generators with fixed seeds feed Clumped, whose
 * descriptors go through Build, and the outcome is compared with the full list of points or with a
 * search over all of them. Hamming counts bits byte by byte and shares no code with the index,
 * which makes it an independent measure of the distances Search reports.
 */
#include "arplatform/localization/vps_index.h"

#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cstring>
#include <random>

namespace arplatform::localization {
namespace {

int Hamming(const uint8_t* a, const uint8_t* b) {
  int d = 0;
  for (int i = 0; i < 32; ++i) d += std::popcount(static_cast<unsigned>(a[i] ^ b[i]));
  return d;
}

// Descriptors in clumps (as features of one surface are), each a few bits from its clump's seed.
std::vector<uint8_t> Clumped(size_t count, std::mt19937& random) {
  std::vector<uint8_t> seeds(64 * 32), out(count * 32);
  for (uint8_t& b : seeds) b = static_cast<uint8_t>(random());
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(&out[i * 32], &seeds[(random() % 64) * 32], 32);
    // The same bit may be drawn twice and flip back, so a descriptor differs from its seed in at
    // most 40 bits.
    for (int flip = 0; flip < 40; ++flip) out[i * 32 + random() % 32] ^= static_cast<uint8_t>(1u << (random() % 8));
  }
  return out;
}

TEST(VpsIndex, IsTheSameTreeEveryBuildAndHoldsEveryPointOnce) {
  std::mt19937 random(3);
  const auto d = Clumped(3000, random);
  const VpsIndex a = VpsIndex::Build(d.data(), 3000), b = VpsIndex::Build(d.data(), 3000);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.depth(), 2) << "256 leaves of about a dozen points";
  std::vector<uint32_t> points = a.points();
  std::sort(points.begin(), points.end());
  for (uint32_t i = 0; i < 3000; ++i) ASSERT_EQ(points[i], i);
  // Feeds Build's own parts back in, so the checks made on a loaded tree must accept what Build
  // produces.
  EXPECT_NO_THROW(VpsIndex::FromParts(a.branching(), a.depth(), a.centroids(), a.leafStart(), a.points(), 3000));
}

// A search finds what comparing with every point finds, nearly always, at a small part of the
// comparisons.
TEST(VpsIndex, FindsTheTrueNearestPointForAlmostEveryQuery) {
  std::mt19937 random(5);
  const size_t n = 20000;
  const auto d = Clumped(n, random);
  // 20000 points need three levels, thus 4096 leaves, of which a search visits at most ten by
  // default.
  const VpsIndex index = VpsIndex::Build(d.data(), n);
  int exact = 0, queries = 500;
  for (int q = 0; q < queries; ++q) {
    const size_t from = (random() % n) * 32;
    std::vector<uint8_t> query(d.begin() + static_cast<std::ptrdiff_t>(from), d.begin() + static_cast<std::ptrdiff_t>(from + 32));
    for (int flip = 0; flip < 20; ++flip) query[random() % 32] ^= static_cast<uint8_t>(1u << (random() % 8));
    int best = 257;
    for (size_t i = 0; i < n; ++i) best = std::min(best, Hamming(query.data(), &d[i * 32]));
    const auto found = index.Search(query.data(), d.data());
    ASSERT_GE(found.best, 0);
    EXPECT_EQ(found.bestDistance, Hamming(query.data(), &d[static_cast<size_t>(found.best) * 32]));
    EXPECT_LE(found.bestDistance, found.secondDistance);
    // Distances are compared, not indices, because several points can be equally near.
    if (found.bestDistance == best) ++exact;
  }
  EXPECT_GE(exact, queries * 9 / 10);
}

TEST(VpsIndex, AnEmptyMapHasAnEmptyIndexThatFindsNothing) {
  // Null pointers will do here: Build and Search both return before reading a descriptor.
  const VpsIndex index = VpsIndex::Build(nullptr, 0);
  EXPECT_TRUE(index.empty());
  uint8_t query[32] = {};
  EXPECT_EQ(index.Search(query, nullptr).best, -1);
}

}  // namespace
}  // namespace arplatform::localization

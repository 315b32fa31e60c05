/*
 * Tests the codec on bytes in memory and the loader on a real folder, both with the same small
 * room. A direct BakeShadedObjects call gives the reference, and results are compared with it bit
 * for bit, since a cached room must not differ from a baked one. The refusal test edits an entry
 * at fixed offsets, so it depends on the header layout in bake_codec.cpp.
 */
#include "arplatform/sim/bake_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <thread>

#include "arplatform/sim/environment_loader.h"
#include "arplatform/sim/world.h"

namespace arplatform::sim {
namespace {

namespace fs = std::filesystem;

// A textured floor (part of its top gets a shaded texture of its own), a block on it and an
// unlit sky box (kept as the object's own mesh).
std::shared_ptr<const World> SmallRoom(float blockHeight = 0.5f) {
  // The block's position is half its height, 0.25 for the default 0.5, so it stands on the floor's
  // top at y = 0 whatever the height. Another height therefore gives a valid room with different
  // geometry.
  const std::string h = std::to_string(blockHeight);
  return World::Create(ParseEnvironment(
      R"({"name": "small room", "objects": [
      {"name": "floor", "shape": "box", "position": [0, -0.05, 0], "size": [4, 0.1, 4],
       "texture": "textures/wood_floor.jpg", "textureScale": [4, 4]},
      {"name": "block", "shape": "box", "position": [0, )" + std::to_string(blockHeight / 2) +
          R"(, 0], "size": [0.5, )" + h + R"(, 0.5]},
      {"name": "sky", "shape": "box", "position": [0, 1, 9], "size": [4, 2, 0.1], "unlit": true}]})",
      "small.json", fs::path(World::DefaultEnvironmentPath()).parent_path()));
}

// The same values bit for bit (an empty vector may hold no storage at all).
template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  // Comparing memory is stricter than comparing floats: 0.0 and -0.0 differ here, while identical
  // NaNs match.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The size assertions stop the helper before it indexes past the shorter list. They leave only
// this function, so the calling test carries on after a failure.
void ExpectSameObjects(const std::vector<ShadedObject>& a, const std::vector<ShadedObject>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].size(), b[i].size()) << "object " << i;
    for (size_t p = 0; p < a[i].size(); ++p) {
      const engine::Mesh &x = *a[i][p].mesh, &y = *b[i][p].mesh;
      EXPECT_EQ(x.name, y.name);
      EXPECT_EQ(x.closedSurfaceSign(), y.closedSurfaceSign());
      EXPECT_EQ(x.triangles(), y.triangles());
      EXPECT_TRUE(SameBytes(x.vertices(), y.vertices()));
      EXPECT_TRUE(SameBytes(x.normals(), y.normals()));
      EXPECT_TRUE(SameBytes(x.colors(), y.colors()));
      EXPECT_TRUE(SameBytes(x.uvs(), y.uvs()));
      ASSERT_EQ(a[i][p].texture != nullptr, b[i][p].texture != nullptr);
      if (a[i][p].texture) {
        EXPECT_EQ(a[i][p].texture->rgba(), b[i][p].texture->rgba());
        EXPECT_EQ(a[i][p].texture->filterMode, b[i][p].texture->filterMode);
        EXPECT_EQ(a[i][p].texture->name, b[i][p].texture->name);
      }
    }
  }
}

TEST(BakeCache, AnEntryGivesBackExactlyWhatWasBaked) {
  auto world = SmallRoom();
  const auto baked = BakeShadedObjects(*world);
  // Without a textured second part on the floor, the round trip would never reach the texture
  // code.
  ASSERT_TRUE(baked[0].size() > 1 && baked[0][1].texture) << "the fixture has a shaded texture";
  const BakeKey key = ComputeBakeKey(*world, {});
  std::string why;
  auto decoded = DecodeBake(EncodeBake(key, OwnMeshes(*world), baked), key, OwnMeshes(*world), why);
  ASSERT_TRUE(decoded) << why;
  ExpectSameObjects(baked, *decoded);
  // Object 2 is the sky. Comparing pointers shows that the entry refers to the world's mesh and
  // does not carry a copy.
  EXPECT_EQ((*decoded)[2][0].mesh, world->objects()[2].mesh) << "unlit objects keep their own mesh";
}

TEST(BakeCache, TheKeyFollowsEveryInput) {
  auto world = SmallRoom();
  const BakeKey key = ComputeBakeKey(*world, {});
  // The room is built a second time, so the key must come from contents and not from addresses.
  EXPECT_EQ(key, ComputeBakeKey(*SmallRoom(), {})) << "the same inputs give the same key";
  EXPECT_NE(key, ComputeBakeKey(*SmallRoom(0.6f), {})) << "geometry";
  BakedShadingSettings more;
  more.rays = 32;
  EXPECT_NE(key, ComputeBakeKey(*world, more)) << "settings";
}

TEST(BakeCache, DamagedOrForeignEntriesAreRefused) {
  auto world = SmallRoom();
  const BakeKey key = ComputeBakeKey(*world, {});
  const std::vector<uint8_t> good = EncodeBake(key, OwnMeshes(*world), BakeShadedObjects(*world));
  auto other = SmallRoom(0.6f);
  const BakeKey otherKey = ComputeBakeKey(*other, {});
  // Each case damages a copy of a good entry, then decodes it with the given world's meshes and
  // key.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const World* against;
    const BakeKey* key;
  };
  // The header takes bytes 0 to 59: magic 0–7, version 8–11, key 12–43, payload size 44–51 and
  // checksum 52–59. Byte 11 is thus the lowest byte of the version, byte 12 the first of the key,
  // and a cut to 60 leaves no payload.
  const Case cases[] = {
      {"cut short", [](auto& b) { b.erase(b.end() - 7, b.end()); }, world.get(), &key},
      {"only a header", [](auto& b) { b.resize(60); }, world.get(), &key},
      {"a flipped payload byte", [](auto& b) { b[b.size() / 2] ^= 0x40; }, world.get(), &key},
      {"another magic", [](auto& b) { b[0] = 'X'; }, world.get(), &key},
      {"another version", [](auto& b) { b[11] ^= 1; }, world.get(), &key},
      {"another key", [](auto& b) { b[12] ^= 1; }, world.get(), &key},
      {"bytes appended", [](auto& b) { b.push_back(0); }, world.get(), &key},
      {"empty", [](auto& b) { b.clear(); }, world.get(), &key},
      {"read for another world", [](auto&) {}, other.get(), &otherKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    std::string why;
    EXPECT_FALSE(DecodeBake(bytes, *c.key, OwnMeshes(*c.against), why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(BakeCache, AFolderSharedByThreadsEndsWithOneGoodEntryAndRebuildsADamagedOne) {
  const fs::path folder = fs::path(testing::TempDir()) / "bake-cache-test";
  // Clears what an interrupted earlier run may have left, so the threads start without an entry.
  fs::remove_all(folder);
  auto world = SmallRoom();
  const auto reference = BakeShadedObjects(*world);
  // Sized before the threads start: each one writes to its own element, and the vector must not
  // reallocate meanwhile.
  std::vector<std::vector<ShadedObject>> results(4);
  {
    // The jthreads join at the end of this block, so all results are complete before they are
    // compared.
    std::vector<std::jthread> threads;
    for (auto& r : results) threads.emplace_back([&] { r = LoadOrBakeShadedObjects(*world, {}, folder); });
  }
  for (const auto& r : results) ExpectSameObjects(reference, r);
  std::vector<fs::path> files(fs::directory_iterator(folder), fs::directory_iterator{});
  // All four threads compute the same key, so their renames land on one name.
  ASSERT_EQ(files.size(), 1u) << "one entry, no half-written files left";

  // A damaged entry is baked again and written anew.
  fs::resize_file(files[0], fs::file_size(files[0]) / 2);
  ExpectSameObjects(reference, LoadOrBakeShadedObjects(*world, {}, folder));
  // The file is decoded directly because the loader would return correct objects even if it had
  // not rewritten the entry.
  std::ifstream in(files[0], std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  EXPECT_TRUE(DecodeBake(bytes, ComputeBakeKey(*world, {}), OwnMeshes(*world), why)) << why;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace arplatform::sim

// Baked room shading kept between runs. Baking a room's shading takes a good part of a second;
// its result depends only on the world's triangles, its objects' meshes and textures, the bake
// settings and the baking code, so it is stored once under a key hashed from all of those (and
// a version that changes with the baking code) and read back on the next start.
//
// An entry is trusted only whole: a file that is short, fails its checksum, carries another key
// or does not fit the world is ignored and baked again (and written anew). Entries are written
// to a name of their own and renamed into place, so processes sharing the folder never read a
// half-written one. A folder that cannot be written only costs the next run its bake. The folder
// keeps the 32 entries written last.
//
//   auto objects = LoadOrBakeShadedObjects(world, settings, DefaultCacheDirectory() / "baked");
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "arplatform/sim/bake_codec.h"
#include "arplatform/sim/baked_shading.h"

namespace arplatform::sim {

class World;

BakeKey ComputeBakeKey(const World& world, const BakedShadingSettings& settings);
// Each object's own mesh, as EncodeBake and DecodeBake take them.
std::vector<std::shared_ptr<const engine::Mesh>> OwnMeshes(const World& world);

// The shaded objects from `folder` when a valid entry is there, else baked (and stored there).
// An empty folder path bakes without the cache.
std::vector<ShadedObject> LoadOrBakeShadedObjects(const World& world, const BakedShadingSettings& settings,
                                                  const std::filesystem::path& folder);

}  // namespace arplatform::sim

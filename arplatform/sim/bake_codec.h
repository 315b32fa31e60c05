// The bytes of a bake cache entry (see bake_cache.h): a header (magic, format version, the
// inputs' key, payload size, payload checksum) and the payload, every shaded part of every
// object: a mesh of its own or the object's own mesh, and a texture if it has one. Big-endian.
// Decoding trusts nothing: a damaged, cut or foreign entry gives nullopt and says why.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arplatform/sim/baked_shading.h"

namespace arplatform::sim {

// Bumped whenever the baking code or this format changes what an entry holds.
inline constexpr uint32_t kBakeVersion = 1;

using BakeKey = std::array<uint8_t, 32>;

// `ownMeshes`: each object's own mesh, in order (a part drawn with it is stored as a reference).
std::vector<uint8_t> EncodeBake(const BakeKey& key, std::span<const std::shared_ptr<const engine::Mesh>> ownMeshes,
                                const std::vector<ShadedObject>& objects);
// The header for `payload`, then the payload: what EncodeBake writes around its payload.
std::vector<uint8_t> FrameBakePayload(const BakeKey& key, std::span<const uint8_t> payload);
std::optional<std::vector<ShadedObject>> DecodeBake(std::span<const uint8_t> bytes, const BakeKey& key,
                                                    std::span<const std::shared_ptr<const engine::Mesh>> ownMeshes,
                                                    std::string& why);

}  // namespace arplatform::sim

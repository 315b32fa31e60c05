/*
 * LoadOrBakeShadedObjects hashes the world and the settings into a key, names a file after the key
 * in hex and tries to decode that file. A missing or refused entry falls through to a fresh bake,
 * which is stored under the same name before the folder is pruned. Whatever influences the bake
 * has to go into ComputeBakeKey, because an entry with a matching key is used without comparing
 * the inputs again. File errors in the helpers end in a miss or an unwritten entry.
 */
#include "arplatform/sim/bake_cache.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "arplatform/preload/sha256.h"
#include "arplatform/sim/world.h"
#include "engine/core/text_file.h"

namespace arplatform::sim {

namespace {

constexpr size_t kKeptEntries = 32;

// The element count goes in before the elements, so a value cannot move from one list to the next
// unnoticed: {1,2},{3} and {1},{2,3} would otherwise feed the same bytes. The elements are hashed
// as raw storage, so T must have no padding.
template <class T>
void Hash(Sha256& h, const std::vector<T>& values) {
  const uint64_t n = values.size();
  h.Update({reinterpret_cast<const uint8_t*>(&n), sizeof n});
  h.Update({reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T)});
}

void Hash(Sha256& h, const std::string& text) {
  const uint64_t n = text.size();
  h.Update({reinterpret_cast<const uint8_t*>(&n), sizeof n});
  h.Update({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// Hashes the value's own bytes. A struct with padding could give two keys for equal values, which
// is why callers pass single numbers and turn enums and flags into integers first.
template <class T>
void HashValue(Sha256& h, const T& value) {
  h.Update({reinterpret_cast<const uint8_t*>(&value), sizeof value});
}

// The entry's bytes; nullopt when there is none (or it cannot be read, or is absurdly large).
std::optional<std::string> ReadEntry(const std::filesystem::path& path) {
  try {
    return engine::ReadTextFile(path.string(), size_t{1} << 30);
  } catch (const engine::FileReadError&) {
    return std::nullopt;
  }
}

// Writes two lowercase digits per byte, high half first, so 0xA7 becomes "a7" and a 32-byte key a
// 64-character name.
std::string Hex(const BakeKey& key) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : key) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Writes to a name no other process or thread uses, then renames over the entry.
void Store(const std::filesystem::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  static std::atomic<uint64_t> serial{0};
  std::error_code ec;
  // The error is not looked at here: without a folder the open below fails and Store returns.
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path target = folder / name;
  // The process id separates processes and the counter separates calls within one, so two threads
  // storing the same key write to names ending in, say, ".812.0.part" and ".812.1.part".
  const std::filesystem::path part =
      folder / (name + "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a full disk may only show up now. Testing the stream
    // before this could rename a truncated file into place.
    out.close();
    if (!out) {
      std::filesystem::remove(part, ec);
      return;
    }
  }
  std::filesystem::rename(part, target, ec);
  if (ec) std::filesystem::remove(part, ec);
}

// Keeps the folder to the most recently written entries: rooms and bakers come and go, and an
// entry nobody asks for again would otherwise stay for ever.
void Prune(const std::filesystem::path& folder, size_t keep) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> entries;
  for (const auto& item : fs::directory_iterator(folder, ec)) {
    // Files still being written end in ".part", so they are neither counted nor removed under
    // another writer.
    if (item.path().extension() != ".bake") continue;
    auto when = item.last_write_time(ec);
    // An entry whose time cannot be read, for instance because another process has just removed
    // it, is passed over.
    if (!ec) entries.emplace_back(when, item.path());
  }
  if (entries.size() <= keep) return;
  // Newest first, so everything from index `keep` on is the oldest. Reading an entry does not
  // change its write time, so a much-used old entry can still go.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = keep; i < entries.size(); ++i) fs::remove(entries[i].second, ec);
}

}  // namespace

BakeKey ComputeBakeKey(const World& world, const BakedShadingSettings& s) {
  // Vectors of these types are hashed as raw memory; sizes of exactly three, two and four 4-byte
  // floats rule out padding.
  static_assert(sizeof(engine::Vector3) == 12 && sizeof(engine::Vector2) == 8 && sizeof(engine::Color) == 16);
  Sha256 h;
  HashValue(h, kBakeVersion);
  // A setting added to BakedShadingSettings must be hashed here too, or entries baked with its old
  // value would still match.
  for (float v : {s.upFacingEdge, s.otherEdge, s.rayLength, s.strength, s.tolerance}) HashValue(h, v);
  HashValue(h, s.maxLevels);
  HashValue(h, s.rays);
  // What the occlusion rays hit.
  const auto positions = world.positions();
  HashValue(h, static_cast<uint64_t>(positions.size()));
  h.Update({reinterpret_cast<const uint8_t*>(positions.data()), positions.size() * sizeof(engine::Vector3)});
  // What is shaded.
  HashValue(h, static_cast<uint64_t>(world.objects().size()));
  for (const WorldObject& o : world.objects()) {
    HashValue(h, static_cast<uint8_t>(o.unlit));
    // Presence flags keep the byte stream unambiguous when an object has no mesh or texture.
    HashValue(h, static_cast<uint8_t>(o.mesh != nullptr));
    if (o.mesh) {
      Hash(h, o.mesh->name);
      Hash(h, o.mesh->vertices());
      Hash(h, o.mesh->normals());
      Hash(h, o.mesh->uvs());
      Hash(h, o.mesh->colors());
      Hash(h, o.mesh->triangles());
    }
    HashValue(h, o.textureScale.x);
    HashValue(h, o.textureScale.y);
    HashValue(h, static_cast<uint8_t>(o.texture != nullptr));
    if (o.texture) {
      Hash(h, o.texture->name);
      HashValue(h, o.texture->width());
      HashValue(h, o.texture->height());
      HashValue(h, static_cast<int>(o.texture->format()));
      HashValue(h, static_cast<int>(o.texture->filterMode));
      HashValue(h, static_cast<int>(o.texture->wrapMode));
      Hash(h, o.texture->rgba());
      Hash(h, o.texture->values());
    }
  }
  return h.Digest();
}

// Holds one element per object, null where it has no mesh, so that index i stays object i for the
// codec.
std::vector<std::shared_ptr<const engine::Mesh>> OwnMeshes(const World& world) {
  std::vector<std::shared_ptr<const engine::Mesh>> meshes;
  for (const WorldObject& o : world.objects()) meshes.push_back(o.mesh);
  return meshes;
}

std::vector<ShadedObject> LoadOrBakeShadedObjects(const World& world, const BakedShadingSettings& settings,
                                                  const std::filesystem::path& folder) {
  if (folder.empty()) return BakeShadedObjects(world, settings);
  const BakeKey key = ComputeBakeKey(world, settings);
  const std::string name = Hex(key) + ".bake";
  const auto own = OwnMeshes(world);
  if (auto bytes = ReadEntry(folder / name)) {
    std::string why;
    const std::span<const uint8_t> entry(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    // The reason for a refusal is dropped; the bake below replaces the bad file under the same
    // name.
    if (auto objects = DecodeBake(entry, key, own, why)) return std::move(*objects);
  }
  std::vector<ShadedObject> objects = BakeShadedObjects(world, settings);
  Store(folder, name, EncodeBake(key, own, objects));
  // Runs after Store so that the new entry counts among the newest.
  Prune(folder, kKeptEntries);
  return objects;
}

}  // namespace arplatform::sim

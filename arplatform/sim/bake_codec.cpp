/*
 * Turns shaded objects into one self-checking block of bytes and back. EncodeBake writes a payload
 * of objects, their parts and each part's mesh and texture, and FrameBakePayload puts the fixed
 * 60-byte header in front. DecodeBake checks the header against the caller's key and the payload's
 * checksum before it parses anything, then checks every count, index and enum while parsing. Each
 * Write function and its Read counterpart must keep the same field order, and a change of layout
 * needs a new kBakeVersion so that older entries are refused.
 */
#include "arplatform/sim/bake_codec.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/byte_io.h"

namespace arplatform::sim {

namespace {

using engine::BigEndianReader;
using engine::BigEndianWriter;

constexpr char kMagic[8] = {'T', 'O', 'R', 'V', 'B', 'A', 'K', 'E'};
// Magic, version, key, payload size, payload checksum.
constexpr size_t kHeaderSize = 8 + 4 + 32 + 8 + 8;
// No texture side the bake makes comes near this; a larger one marks a damaged entry.
constexpr uint32_t kMaxTextureSide = 16384;

// These values are stored in the entry. kObjectMesh has no mesh data after it, as the decoder
// takes the object's own mesh; kBakedMesh is followed by a whole mesh. The decoder refuses
// anything above kBakedMesh, so a further kind needs that check changed too.
enum PartKind : uint8_t { kObjectMesh = 0, kBakedMesh = 1 };

// A 64-bit checksum of the payload, eight bytes a step: it catches a damaged or cut entry
// (the decoder checks the structure as well) at a small part of a cryptographic hash's cost.
uint64_t Checksum(std::span<const uint8_t> bytes) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    // The payload starts at byte 60 of an entry, which is not a multiple of eight, so the word is
    // copied out instead of being read through a cast pointer. It is taken in the machine's byte
    // order, unlike the big-endian fields.
    std::memcpy(&word, bytes.data() + i, 8);
    // Xor, multiplication by an odd constant and the shift-xor can each be undone, so a difference
    // confined to one word always reaches the result.
    h = (h ^ word) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  // Takes the last zero to seven bytes singly: 20 bytes make two words and four single steps.
  for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 29;
  return h * 0x94d049bb133111ebull;
}

void WriteText(BigEndianWriter& w, const std::string& text) {
  w.U32(static_cast<uint32_t>(text.size()));
  w.Raw(text);
}

void WriteMesh(BigEndianWriter& w, const engine::Mesh& mesh) {
  WriteText(w, mesh.name);
  // Shifts -1, 0 and 1 to 0, 1 and 2 to fit an unsigned field; ReadMesh refuses more than 2 and
  // subtracts the 1 again.
  w.U32(static_cast<uint32_t>(mesh.closedSurfaceSign() + 1));
  w.U32(static_cast<uint32_t>(mesh.vertices().size()));
  for (const auto& v : mesh.vertices()) {
    w.F32(v.x), w.F32(v.y), w.F32(v.z);
  }
  // Every list has a count of its own, so a mesh without normals, colours or texture coordinates
  // simply stores 0.
  w.U32(static_cast<uint32_t>(mesh.normals().size()));
  for (const auto& n : mesh.normals()) {
    w.F32(n.x), w.F32(n.y), w.F32(n.z);
  }
  w.U32(static_cast<uint32_t>(mesh.colors().size()));
  for (const auto& c : mesh.colors()) {
    w.F32(c.r), w.F32(c.g), w.F32(c.b), w.F32(c.a);
  }
  w.U32(static_cast<uint32_t>(mesh.uvs().size()));
  for (const auto& uv : mesh.uvs()) {
    w.F32(uv.x), w.F32(uv.y);
  }
  w.U32(static_cast<uint32_t>(mesh.triangles().size()));
  for (int index : mesh.triangles()) w.U32(static_cast<uint32_t>(index));
}

void WriteTexture(BigEndianWriter& w, const engine::Texture2D& texture) {
  WriteText(w, texture.name);
  w.U32(static_cast<uint32_t>(texture.width()));
  w.U32(static_cast<uint32_t>(texture.height()));
  w.U8(static_cast<uint8_t>(texture.filterMode));
  w.U8(static_cast<uint8_t>(texture.wrapMode));
  // No byte count is written: the reader takes width × height × 4 bytes, so the pixels must fill
  // exactly that.
  w.Raw(texture.rgba());
}

// Reads a count of items of `itemBytes` each, refusing one the rest of the entry cannot hold.
bool Count(BigEndianReader& r, size_t itemBytes, uint32_t& n, const char* what) {
  // Callers resize their vectors only after this check, so a damaged count cannot cause a huge
  // allocation. A million vertices, for example, need 12,000,000 bytes still to come.
  return r.U32(n, what) && r.Require(static_cast<size_t>(n) * itemBytes, what);
}

bool ReadText(BigEndianReader& r, std::string& text, const char* what) {
  uint32_t n = 0;
  return r.U32(n, what) && r.Text(n, text, what);
}

std::shared_ptr<engine::Mesh> ReadMesh(BigEndianReader& r, std::string& why) {
  auto mesh = std::make_shared<engine::Mesh>();
  uint32_t sign = 0, n = 0;
  if (!ReadText(r, mesh->name, "a mesh name") || !r.U32(sign, "a mesh's side") || sign > 2) {
    why = "a damaged mesh header";
    return nullptr;
  }
  std::vector<engine::Vector3> vertices, normals;
  std::vector<engine::Color> colors;
  std::vector<engine::Vector2> uvs;
  std::vector<int> triangles;
  bool ok = Count(r, 12, n, "vertices");
  // After a failed count the list stays empty and its loop does nothing.
  vertices.resize(ok ? n : 0);
  // The trailing `&& ok` keeps an earlier failure from being overwritten by a later vertex that
  // reads well.
  for (auto& v : vertices) ok = r.F32(v.x, "a vertex") && r.F32(v.y, "a vertex") && r.F32(v.z, "a vertex") && ok;
  // Testing `ok` first stops further counts from being read at a position that no longer means
  // anything.
  ok = ok && Count(r, 12, n, "normals");
  normals.resize(ok ? n : 0);
  for (auto& v : normals) ok = r.F32(v.x, "a normal") && r.F32(v.y, "a normal") && r.F32(v.z, "a normal") && ok;
  ok = ok && Count(r, 16, n, "colours");
  colors.resize(ok ? n : 0);
  for (auto& c : colors) {
    ok = r.F32(c.r, "a colour") && r.F32(c.g, "a colour") && r.F32(c.b, "a colour") && r.F32(c.a, "a colour") && ok;
  }
  ok = ok && Count(r, 8, n, "texture coordinates");
  uvs.resize(ok ? n : 0);
  for (auto& uv : uvs) ok = r.F32(uv.x, "a texture coordinate") && r.F32(uv.y, "a texture coordinate") && ok;
  ok = ok && Count(r, 4, n, "triangles");
  triangles.resize(ok ? n : 0);
  for (int& index : triangles) {
    uint32_t value = 0;
    ok = r.U32(value, "a triangle index") && ok;
    // Compared while still unsigned, so a value that would turn negative as an int is refused as
    // well. With no vertices, any index fails.
    if (value >= vertices.size()) ok = false;
    index = static_cast<int>(value);
  }
  if (!ok || triangles.size() % 3 != 0) {
    // A reader error is the more exact reason; the fixed text covers lists that were read in full
    // but do not fit together.
    why = r.Failed() ? r.Error() : "a mesh whose triangles do not fit its vertices";
    return nullptr;
  }
  // The lists are handed to the mesh only after all the checks.
  mesh->SetVertices(std::move(vertices));
  mesh->SetNormals(std::move(normals));
  mesh->SetColors(std::move(colors));
  mesh->SetUVs(std::move(uvs));
  mesh->SetTriangles(std::move(triangles));
  mesh->SetClosedSurfaceSign(static_cast<int>(sign) - 1);
  mesh->Submit();
  return mesh;
}

engine::TexturePtr ReadTexture(BigEndianReader& r, std::string& why) {
  std::string name;
  uint32_t width = 0, height = 0;
  uint8_t filter = 0, wrap = 0;
  // The sides are checked before the texture is constructed, as they decide its size. The enum
  // limits take Mipmapped and Repeat as the highest values, so an enumerator added after either
  // must be allowed here.
  if (!ReadText(r, name, "a texture name") || !r.U32(width, "a texture width") || !r.U32(height, "a texture height") ||
      !r.U8(filter) || !r.U8(wrap) || width == 0 || height == 0 || width > kMaxTextureSide ||
      height > kMaxTextureSide || filter > static_cast<uint8_t>(engine::FilterMode::Mipmapped) ||
      wrap > static_cast<uint8_t>(engine::TextureWrapMode::Repeat)) {
    why = "a damaged texture header";
    return nullptr;
  }
  auto texture = std::make_shared<engine::Texture2D>(static_cast<int>(width), static_cast<int>(height));
  if (!r.Raw(static_cast<size_t>(width) * height * 4, texture->rgba(), "texture pixels")) {
    why = r.Error();
    return nullptr;
  }
  texture->name = std::move(name);
  texture->filterMode = static_cast<engine::FilterMode>(filter);
  texture->wrapMode = static_cast<engine::TextureWrapMode>(wrap);
  texture->Apply();
  return texture;
}

}  // namespace

std::vector<uint8_t> EncodeBake(const BakeKey& key, std::span<const std::shared_ptr<const engine::Mesh>> ownMeshes,
                                const std::vector<ShadedObject>& objects) {
  std::vector<uint8_t> payload;
  BigEndianWriter w(payload);
  w.U32(static_cast<uint32_t>(objects.size()));
  for (size_t i = 0; i < objects.size(); ++i) {
    w.U32(static_cast<uint32_t>(objects[i].size()));
    for (const ShadedPart& part : objects[i]) {
      // Compares pointers, not contents: an equal copy of the object's mesh is written out in
      // full. A null part mesh is allowed only where the object's own mesh is null too, since
      // WriteMesh dereferences it.
      const bool own = i < ownMeshes.size() && part.mesh == ownMeshes[i];
      w.U8(own ? kObjectMesh : kBakedMesh);
      if (!own) WriteMesh(w, *part.mesh);
      w.U8(part.texture ? 1 : 0);
      if (part.texture) WriteTexture(w, *part.texture);
    }
  }
  return FrameBakePayload(key, payload);
}

std::vector<uint8_t> FrameBakePayload(const BakeKey& key, std::span<const uint8_t> payload) {
  std::vector<uint8_t> bytes(std::begin(kMagic), std::end(kMagic));
  bytes.reserve(kHeaderSize + payload.size());
  BigEndianWriter header(bytes);
  header.U32(kBakeVersion);
  header.Raw(key);
  // Size and checksum travel as signed 64-bit values; casting the checksum back restores the same
  // bits.
  header.I64(static_cast<int64_t>(payload.size()));
  header.I64(static_cast<int64_t>(Checksum(payload)));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

std::optional<std::vector<ShadedObject>> DecodeBake(std::span<const uint8_t> bytes, const BakeKey& key,
                                                    std::span<const std::shared_ptr<const engine::Mesh>> ownMeshes,
                                                    std::string& why) {
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    why = "not a bake entry";
    return std::nullopt;
  }
  // The size check above guarantees these 52 bytes (4 + 32 + 8 + 8), so the reads below need no
  // checks of their own and storedKey is full when it is compared.
  BigEndianReader header(bytes.subspan(sizeof kMagic, kHeaderSize - sizeof kMagic));
  uint32_t version = 0;
  int64_t size = 0, checksum = 0;
  std::vector<uint8_t> storedKey;
  header.U32(version, "the version");
  header.Raw(key.size(), storedKey, "the key");
  header.I64(size, "the size");
  header.I64(checksum, "the checksum");
  if (version != kBakeVersion) {
    why = "made by another version";
    return std::nullopt;
  }
  if (!std::equal(key.begin(), key.end(), storedKey.begin())) {
    why = "made for other inputs";
    return std::nullopt;
  }
  const std::span<const uint8_t> payload = bytes.subspan(kHeaderSize);
  // The size must match exactly, which refuses both a cut and an extended file: a stored 1000
  // against 993 remaining bytes fails.
  if (size < 0 || static_cast<uint64_t>(size) != payload.size()) {
    why = "cut short or overlong";
    return std::nullopt;
  }
  if (static_cast<uint64_t>(checksum) != Checksum(payload)) {
    why = "its checksum does not match";
    return std::nullopt;
  }

  BigEndianReader r(payload, "the entry");
  uint32_t objectCount = 0;
  // The equal count is also what keeps ownMeshes[i] in range below.
  if (!r.U32(objectCount, "the object count") || objectCount != ownMeshes.size()) {
    why = "made for another number of objects";
    return std::nullopt;
  }
  std::vector<ShadedObject> objects(objectCount);
  for (uint32_t i = 0; i < objectCount; ++i) {
    uint32_t parts = 0;
    // A part takes at least two bytes, its kind and its texture flag, so the count can be at most
    // half of what remains.
    if (!Count(r, 2, parts, "the part count")) {
      why = r.Error();
      return std::nullopt;
    }
    for (uint32_t p = 0; p < parts; ++p) {
      uint8_t kind = 0, textured = 0;
      ShadedPart part;
      if (!r.U8(kind) || kind > kBakedMesh) {
        why = "a damaged part";
        return std::nullopt;
      }
      if (kind == kObjectMesh) {
        part.mesh = ownMeshes[i];
      } else if (!(part.mesh = ReadMesh(r, why))) {
        return std::nullopt;
      }
      if (!r.U8(textured) || textured > 1) {
        why = "a damaged part";
        return std::nullopt;
      }
      if (textured == 1 && !(part.texture = ReadTexture(r, why))) return std::nullopt;
      objects[i].push_back(std::move(part));
    }
  }
  // Even with a matching checksum, leftover bytes mean that the payload was not laid out as this
  // parser expects.
  if (r.Remaining() != 0) {
    why = "bytes left over";
    return std::nullopt;
  }
  return objects;
}

}  // namespace arplatform::sim

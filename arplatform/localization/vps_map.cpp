/*
 * Converts a VpsMap to and from its binary file. EncodeVpsMap writes through Writer in a fixed
 * order that DecodeVpsMap reads back through Reader, so a change to one needs the same change in
 * the other. Decoding checks the sizes before it allocates the large arrays, and reports bad
 * content as VpsMapError. SaveVpsMap and LoadVpsMap add the disk access and put the path in front
 * of the messages.
 */
#include "arplatform/localization/vps_map.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "arplatform/net/text_util.h"
#include "engine/core/byte_io.h"

namespace arplatform::localization {

namespace {

// The first format ends with the descriptors; the second adds the index after them.
constexpr char kMagicV1[8] = {'T', 'O', 'R', 'V', 'M', 'A', 'P', '1'};
// Must stay as long as kMagicV1: the decoder reads one header of this size and compares it with
// both.
constexpr char kMagic[8] = {'T', 'O', 'R', 'V', 'M', 'A', 'P', '2'};
// Checked before the file's buffer is allocated.
constexpr size_t kMaxFileBytes = 64u << 20;

// The file is little-endian. Reads go through the shared reader; a read that does not fit
// throws, naming what the file ends inside.
class Writer {
 public:
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) { _w.U32(v); }
  void F32(float f) { _w.F32(f); }
  // Length first, then the bytes with no terminator: "sofa" takes 4 + 4 bytes.
  void Text(const std::string& s) {
    _w.U32(static_cast<uint32_t>(s.size()));
    _w.Raw(s);
  }
  void Raw(std::span<const uint8_t> b) { _w.Raw(b); }

 private:
  // Built on `bytes`, so it must stay declared after it: members are initialised in declaration
  // order.
  engine::LittleEndianWriter _w{bytes};
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : _r({data, size}, "the file") {}
  uint32_t U32(const char* what) {
    uint32_t v = 0;
    Check(_r.U32(v, what), what);
    return v;
  }
  float F32(const char* what) {
    float f = 0;
    Check(_r.F32(f, what), what);
    // NaN and infinities stop here, so no position, rotation or radius in a decoded map holds one.
    if (!std::isfinite(f)) throw VpsMapError(std::string(what) + " is not a finite number");
    return f;
  }
  std::string Text(const char* what, size_t maxBytes) {
    uint32_t n = U32(what);
    // The cap is tested before the text is read, so a corrupt length cannot ask for a huge string.
    if (n > maxBytes) throw VpsMapError(std::string(what) + " is longer than " + std::to_string(maxBytes) + " bytes");
    std::string s;
    Check(_r.Text(n, s, what), what);
    return s;
  }
  // Returns a bare pointer to n checked bytes; the caller must keep within n and copy what it
  // wants to keep.
  const uint8_t* Bytes(size_t n, const char* what) {
    std::span<const uint8_t> view;
    Check(_r.View(n, view, what), what);
    return view.data();
  }
  size_t remaining() const { return _r.Remaining(); }

 private:
  static void Check(bool ok, const char* what) {
    if (!ok) throw VpsMapError(std::string("the file ends inside ") + what);
  }
  engine::LittleEndianReader _r;
};

}  // namespace

std::vector<uint8_t> EncodeVpsMap(const VpsMap& map) {
  Writer w;
  w.Raw({reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic});
  w.Text(map.identifier);
  w.Text(map.environment);
  for (float f : {map.placePosition.x, map.placePosition.y, map.placePosition.z}) w.F32(f);
  for (float f : {map.placeRotation.x, map.placeRotation.y, map.placeRotation.z, map.placeRotation.w}) w.F32(f);
  w.F32(map.radius);
  w.U32(map.views);
  w.U32(vision::kDescriptorBytes);
  w.U32(static_cast<uint32_t>(map.points.size()));
  // The index's shape is written ahead of the points, so the index must exist by now. One built
  // here stays local and leaves the caller's map unchanged; one already present is written as it
  // is.
  const VpsIndex index = map.index.empty() ? VpsIndex::Build(map.descriptors.data(), map.points.size()) : map.index;
  w.U32(static_cast<uint32_t>(index.branching()));
  w.U32(static_cast<uint32_t>(index.depth()));
  for (const auto& p : map.points)
    for (float f : {p.x, p.y, p.z}) w.F32(f);
  // Written without a length of its own: the decoder derives it from the point count, so the array
  // must hold exactly kDescriptorBytes per point.
  w.Raw(map.descriptors);
  w.Raw(index.centroids());
  for (uint32_t v : index.leafStart()) w.U32(v);
  for (uint32_t v : index.points()) w.U32(v);
  // `bytes` is a member, not a local, so without the move it would be copied.
  return std::move(w.bytes);
}

VpsMap DecodeVpsMap(const uint8_t* data, size_t size) {
  Reader r(data, size);
  const uint8_t* magic = r.Bytes(sizeof kMagic, "the header");
  const bool indexed = std::memcmp(magic, kMagic, sizeof kMagic) == 0;
  if (!indexed && std::memcmp(magic, kMagicV1, sizeof kMagicV1) != 0)
    throw VpsMapError("not a map file (the header is neither TORVMAP2 nor TORVMAP1)");
  VpsMap map;
  map.identifier = r.Text("the identifier", VpsMap::kMaxIdentifierBytes);
  // An empty identifier also gives npos, so this one test covers both cases.
  if (map.identifier.find_first_not_of(" \t\r\n") == std::string::npos)
    throw VpsMapError("the identifier is empty or only white space");
  if (!net::IsValidUtf8(map.identifier)) throw VpsMapError("the identifier is not valid UTF-8");
  map.environment = r.Text("the environment name", 1024);
  if (!net::IsValidUtf8(map.environment)) throw VpsMapError("the environment name is not valid UTF-8");
  map.placePosition.x = r.F32("the place position");
  map.placePosition.y = r.F32("the place position");
  map.placePosition.z = r.F32("the place position");
  map.placeRotation.x = r.F32("the place rotation");
  map.placeRotation.y = r.F32("the place rotation");
  map.placeRotation.z = r.F32("the place rotation");
  map.placeRotation.w = r.F32("the place rotation");
  map.radius = r.F32("the radius");
  if (!(map.radius > 0.0f)) throw VpsMapError("the radius is not positive");
  map.views = r.U32("the view count");
  if (r.U32("the descriptor size") != vision::kDescriptorBytes)
    throw VpsMapError("descriptors are not " + std::to_string(vision::kDescriptorBytes) + " bytes long");
  uint32_t count = r.U32("the point count");
  if (count > VpsMap::kMaxPoints)
    throw VpsMapError("more than " + std::to_string(VpsMap::kMaxPoints) + " points");
  // The second format: the index's shape, then the points, then the index.
  uint32_t branching = 0, depth = 0;
  size_t nodes = 0, leaves = 1;
  if (indexed) {
    branching = r.U32("the index's branching");
    depth = r.U32("the index's depth");
    if (branching < 2 || branching > 64 || depth < 1 || depth > static_cast<uint32_t>(VpsIndex::kMaxDepth))
      throw VpsMapError("the index's shape (" + std::to_string(branching) + " ways, " + std::to_string(depth) +
                        " levels) is out of range");
    // Adds up the tree's levels without the root: 8 ways and 2 levels give 8 + 64 = 72 nodes, of
    // which 64 are leaves. The range check above has to come first, as it bounds this loop.
    for (uint32_t l = 1; l <= depth; ++l) nodes += (leaves *= branching);
  }
  // The leaf table has one entry more than there are leaves, and the order one per point, at 4
  // bytes each. With 64 leaves and 100 points that is (65 + 100) · 4 = 660 bytes after the
  // centroids.
  const size_t indexBytes = indexed ? nodes * vision::kDescriptorBytes + (leaves + 1 + count) * 4 : 0;
  // Demands an exact match, so both cut-off files and trailing bytes are refused. It precedes the
  // resize, so the arrays are never sized for points the file does not hold. The 12 is three
  // floats per point.
  if (r.remaining() != static_cast<size_t>(count) * (12 + vision::kDescriptorBytes) + indexBytes)
    throw VpsMapError("the file's length does not match its " + std::to_string(count) + " points");
  map.points.resize(count);
  for (auto& p : map.points) {
    p.x = r.F32("a point");
    p.y = r.F32("a point");
    p.z = r.F32("a point");
  }
  const uint8_t* d = r.Bytes(static_cast<size_t>(count) * vision::kDescriptorBytes, "the descriptors");
  map.descriptors.assign(d, d + static_cast<size_t>(count) * vision::kDescriptorBytes);
  // The first format ends here; building the index now gives callers the same kind of map from
  // either format.
  if (!indexed) {
    map.BuildIndex();
    return map;
  }
  const uint8_t* c = r.Bytes(nodes * vision::kDescriptorBytes, "the index's centroids");
  std::vector<uint8_t> centroids(c, c + nodes * vision::kDescriptorBytes);
  std::vector<uint32_t> leafStart(leaves + 1), order(count);
  for (uint32_t& v : leafStart) v = r.U32("the index's leaves");
  for (uint32_t& v : order) v = r.U32("the index's points");
  try {
    // FromParts reports parts it refuses with std::invalid_argument, which is rethrown so that
    // callers have one error type to catch.
    map.index = VpsIndex::FromParts(static_cast<int>(branching), static_cast<int>(depth), std::move(centroids),
                                    std::move(leafStart), std::move(order), count);
  } catch (const std::invalid_argument& e) {
    throw VpsMapError(e.what());
  }
  return map;
}

void SaveVpsMap(const VpsMap& map, const std::string& path) {
  // Encoded before the file is opened, because opening truncates it: if encoding throws, an
  // existing file is untouched.
  auto bytes = EncodeVpsMap(map);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw VpsMapError(path + ": cannot write the file");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw VpsMapError(path + ": writing failed");
}

VpsMap LoadVpsMap(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw VpsMapError(path + ": cannot open the file");
  std::vector<uint8_t> bytes;
  in.seekg(0, std::ios::end);
  auto length = in.tellg();
  // tellg gives −1 on failure, so the sign is tested before the cast to an unsigned size.
  if (length < 0 || static_cast<size_t>(length) > kMaxFileBytes)
    throw VpsMapError(path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
  // The seek to the end was only to learn the length; reading has to start from the front again.
  in.seekg(0);
  bytes.resize(static_cast<size_t>(length));
  in.read(reinterpret_cast<char*>(bytes.data()), length);
  if (!in) throw VpsMapError(path + ": cannot read the file");
  try {
    // An empty file gets this far and fails in the decoder, as ending inside the header.
    return DecodeVpsMap(bytes.data(), bytes.size());
  } catch (const VpsMapError& e) {
    throw VpsMapError(path + ": " + e.what());
  }
}

}  // namespace arplatform::localization

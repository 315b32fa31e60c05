/*
 * Turns the bytes of a glTF or GLB file into a GltfRoom: triangle parts in world space, the
 * materials and undecoded images they use, and a start camera if one is found. Reader::Read runs
 * in a fixed order: it splits a GLB, checks the raw JSON in Precheck, lets tinygltf fill _model,
 * then walks the scene's nodes from the roots down. For a node with a mesh, AddMesh reads vertex
 * data through Access and Component and pulls in materials and images on first use, so the room's
 * lists hold what kept parts refer to. Broken input ends the read with a GltfImportError through
 * Fail, while content that is valid but cannot be shown is collected in Unmapped and returned as
 * sentences. Reader's tables and totals build up during one Read and are not reset, so each file
 * needs a new Reader.
 */
#include "arplatform/sim/gltf_room_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "arplatform/semantic_channels.h"
#include "engine/core/byte_io.h"
#include "engine/core/text_file.h"

// tinygltf's implementation lives here, file-local in use: it neither decodes images (the bytes
// are kept as they are) nor opens image files (this reader does, after checking the path).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>
#pragma GCC diagnostic pop

namespace arplatform::sim {

using engine::Vector2;
using engine::Vector3;
using nlohmann::json;

namespace {

// Levels are counted with the root value as 1, and scalars count as a level too.
constexpr size_t kMaxJsonDepth = 64;
// The root nodes are at depth 0, so a chain may hold 64 nodes, at depths 0 to 63.
constexpr size_t kMaxNodeDepth = 64;
// Applied both to each buffer's byteLength and to the sum of them all.
constexpr uint64_t kMaxBufferBytes = kMaxGltfFileBytes;
// Precheck's error message spells this limit out as "64 MiB", so the two must change together.
constexpr size_t kMaxImageFileBytes = 64u << 20;
constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
// The four bytes "JSON" read as a little-endian number; kChunkBin below is "BIN" followed by a
// zero byte.
constexpr uint32_t kChunkJson = 0x4E4F534A;
constexpr uint32_t kChunkBin = 0x004E4942;

// GLB and glTF buffers are little-endian.
uint32_t ReadU32(const uint8_t* p) { return engine::LoadUnsigned<std::endian::little, uint32_t>(p); }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Column-major 4 × 4, as glTF stores matrices.
using Matrix = std::array<double, 16>;

Matrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Row r of column c sits at index c * 4 + r. The product applies b first and then a, which is why
// Visit passes the parent's matrix as a and the node's own as b.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
      m[c * 4 + r] = s;
    }
  return m;
}

// With w = 1 the translation in m[12] to m[14] counts, as a point needs; with w = 0 it drops out,
// as a direction needs. For a pure translation by (5, 0, 0), the point (1, 0, 0) becomes (6, 0, 0)
// while the direction (1, 0, 0) stays as it is. The fourth row is ignored, so there is no
// perspective divide.
std::array<double, 3> Apply(const Matrix& m, double x, double y, double z, double w) {
  return {m[0] * x + m[4] * y + m[8] * z + m[12] * w, m[1] * x + m[5] * y + m[9] * z + m[13] * w,
          m[2] * x + m[6] * y + m[10] * z + m[14] * w};
}

// Determinant of the upper-left 3 × 3 part, the rotation and scale. AddMesh uses its sign:
// negative means the transform mirrors, and so reverses the winding of triangles.
double Determinant3(const Matrix& m) {
  return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) + m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// The node's transform relative to its parent. A full 16-number matrix wins, and translation,
// rotation and scale are then not looked at. Visit has already checked the numbers to be finite.
Matrix LocalMatrix(const tinygltf::Node& n) {
  if (n.matrix.size() == 16) {
    Matrix m;
    std::copy(n.matrix.begin(), n.matrix.end(), m.begin());
    return m;
  }
  // The defaults are no translation, unit scale and the identity quaternion, stored x, y, z, w. A
  // list of the wrong length leaves its default in place.
  double t[3] = {0, 0, 0}, s[3] = {1, 1, 1}, q[4] = {0, 0, 0, 1};
  if (n.translation.size() == 3) std::copy(n.translation.begin(), n.translation.end(), t);
  if (n.scale.size() == 3) std::copy(n.scale.begin(), n.scale.end(), s);
  if (n.rotation.size() == 4) std::copy(n.rotation.begin(), n.rotation.end(), q);
  // The formulas below give a pure rotation only for a unit quaternion, so it is normalised first.
  // An all-zero one is left alone to avoid dividing by zero; its products are then all 0, and the
  // matrix comes out as no rotation.
  double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (len > 0 && std::isfinite(len))
    for (double& v : q) v /= len;
  // For example, a quarter turn about z is q = (0, 0, 0.7071, 0.7071). With unit scale the first
  // column becomes (1 - 2 * 0.5, 2 * 0.5, 0) = (0, 1, 0), so the x axis turns onto the y axis.
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // Rotation columns times scale, then the translation.
  return {(1 - 2 * (y * y + z * z)) * s[0],
          (2 * (x * y + z * w)) * s[0],
          (2 * (x * z - y * w)) * s[0],
          0,
          (2 * (x * y - z * w)) * s[1],
          (1 - 2 * (x * x + z * z)) * s[1],
          (2 * (y * z + x * w)) * s[1],
          0,
          (2 * (x * z + y * w)) * s[2],
          (2 * (y * z - x * w)) * s[2],
          (1 - 2 * (x * x + y * y)) * s[2],
          0,
          t[0],
          t[1],
          t[2],
          1};
}

// The sRGB transfer curve: a straight line near black and a power curve above it. 0.001 gives
// 0.0129 and 0.5 gives about 0.735. Values outside 0 to 1 are clamped, but NaN would pass through,
// so callers check for finite numbers first.
float LinearToSrgb(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return static_cast<float>(v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
}

// Goes by the leading signature bytes, not by the file name or the MIME type in the glTF, either
// of which may disagree with the content. An empty result means neither PNG nor JPEG, and Image()
// then leaves the picture out.
std::string ImageExtension(const std::vector<uint8_t>& b) {
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return "png";
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "jpg";
  return "";
}

// tinygltf's image callback: keep the bytes as they are.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                    int size, void*) {
  // Image() later moves these bytes into the room. Returning true even for an empty image lets the
  // load go on, and Image() reports the empty one if a kept part's material uses it.
  if (size > 0) image->image.assign(bytes, bytes + size);
  image->width = image->height = 0;
  return true;
}

// What the file holds that an environment cannot show, counted while reading and told once.
struct Unmapped {
  // The map sorts its keys, so `order` keeps the reasons in the sequence they first came up. Both
  // must gain a reason together, as Sentences looks up each entry of `order` with at().
  std::map<std::string, std::vector<std::string>> byReason;  // reason -> where (first few)
  std::vector<std::string> order;
  void Add(const std::string& reason, const std::string& where = "") {
    auto [it, inserted] = byReason.try_emplace(reason);
    if (inserted) order.push_back(reason);
    // A place is listed once per reason, however many primitives or instances report it.
    if (!where.empty() && std::find(it->second.begin(), it->second.end(), where) == it->second.end())
      it->second.push_back(where);
  }
  std::vector<std::string> Sentences() const {
    std::vector<std::string> out;
    for (const std::string& reason : order) {
      const auto& where = byReason.at(reason);
      std::string s = reason;
      if (!where.empty()) {
        s += " (";
        // Up to four places are named and the rest counted: for A, B, C, D, E and F the text ends
        // in "(A, B, C, D and 2 more)".
        for (size_t i = 0; i < where.size() && i < 4; ++i) s += (i ? ", " : "") + where[i];
        if (where.size() > 4) s += " and " + std::to_string(where.size() - 4) + " more";
        s += ")";
      }
      out.push_back(s);
    }
    return out;
  }
};

class Reader {
 public:
  // `file` is the name put into errors, and `folder` is where URIs are resolved and which they may
  // not leave.
  Reader(std::string file, std::string folder) : _file(std::move(file)), _folder(std::move(folder)) {}

  // Being noreturn, it lets the code after a failed check rely on the checked value without an
  // else branch.
  [[noreturn]] void Fail(const std::string& reason) const { throw GltfImportError(_file, reason); }

  GltfRoom Read(const std::vector<uint8_t>& bytes) {
    if (bytes.size() > kMaxGltfFileBytes)
      Fail("the file is larger than " + std::to_string(kMaxGltfFileBytes) + " bytes");
    std::string jsonText;
    // The size test must come first, since ReadU32 reads four bytes.
    bool binary = bytes.size() >= 4 && ReadU32(bytes.data()) == kGlbMagic;
    size_t glbLength = 0;
    if (binary) {
      jsonText = SplitGlb(bytes, glbLength);
    } else {
      // Leading whitespace is skipped just for this test. The full text goes on to the parser, so
      // the line and column in an error count from the start of the file.
      size_t first = 0;
      while (first < bytes.size() && std::isspace(bytes[first])) ++first;
      if (first >= bytes.size() || bytes[first] != '{')
        Fail("not a glTF file: it starts with neither the GLB magic \"glTF\" nor a JSON object");
      jsonText.assign(bytes.begin(), bytes.end());
    }
    // Must run before tinygltf loads anything: it rejects URIs that lead out of the folder before
    // the loader would open them, and it fills _imageFiles for Image().
    Precheck(jsonText, binary);

    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(KeepImageBytes, nullptr);
    std::string err, warn;
    bool ok = false;
    try {
      // tinygltf gets the whole GLB and splits it again itself; jsonText served the checks.
      // SplitGlb has made sure that glbLength equals the number of bytes held.
      if (binary)
        ok = loader.LoadBinaryFromMemory(&_model, &err, &warn, bytes.data(), static_cast<unsigned>(glbLength), _folder);
      else
        ok = loader.LoadASCIIFromString(&_model, &err, &warn, jsonText.data(), static_cast<unsigned>(jsonText.size()),
                                        _folder);
    } catch (const std::exception& e) {
      Fail(std::string("cannot read the glTF: ") + e.what());
    }
    if (!ok) {
      // Just the first line of tinygltf's messages is kept, so that the error stays one sentence.
      // Without a line break, find gives npos and substr takes it all.
      std::string first = err.substr(0, err.find('\n'));
      Fail("cannot read the glTF: " + (first.empty() ? std::string("malformed") : first));
    }

    GltfRoom room;
    // Fills the parts and, along the way, _materials, _images and _unmapped, so those may be moved
    // into the room only afterwards.
    WalkScene(room);
    if (room.parts.empty()) Fail("the file holds no triangles (no mesh of its scene has a triangle primitive)");
    if (!_model.animations.empty()) _unmapped.Add("animations are not played: the room is taken as it rests");
    if (!_model.skins.empty()) _unmapped.Add("skins are not applied: skinned meshes are taken in their rest pose");
    room.unmapped = _unmapped.Sentences();
    room.materials = std::move(_materials);
    room.images = std::move(_images);
    return room;
  }

 private:
  // Checks the GLB header and chunks and returns the JSON chunk's text; `length` is the GLB's.
  std::string SplitGlb(const std::vector<uint8_t>& b, size_t& length) const {
    // Layout: bytes 0 to 11 hold magic, version and total length, bytes 12 to 19 the JSON chunk's
    // length and type, and its text starts at byte 20.
    if (b.size() < 12)
      Fail("truncated: a GLB file starts with a 12-byte header, this one holds " + std::to_string(b.size()) + " bytes");
    uint32_t version = ReadU32(&b[4]);
    if (version != 2) Fail("GLB version " + std::to_string(version) + " (only glTF 2.0 is read)");
    length = ReadU32(&b[8]);
    // Both a shorter and a longer file are refused, so from here on `length` is also the size of
    // b, and checks against it keep the reads inside the vector.
    if (length > b.size())
      Fail("truncated: its header says " + std::to_string(length) + " bytes, the file holds " +
           std::to_string(b.size()));
    if (length < b.size())
      Fail("its header says " + std::to_string(length) + " bytes, but the file holds " + std::to_string(b.size()));
    if (length < 20) Fail("truncated: the GLB has no JSON chunk");
    // Held in 64 bits so that 20 + jsonLength cannot wrap round for a length close to 2^32.
    uint64_t jsonLength = ReadU32(&b[12]);
    if (ReadU32(&b[16]) != kChunkJson) Fail("the GLB's first chunk is not its JSON chunk");
    if (jsonLength == 0 || 20 + jsonLength > length) Fail("truncated: the JSON chunk runs past the end of the file");
    // Where the next chunk would begin. With 100 bytes of JSON, `at` is 120: the binary chunk's
    // length is read at 120, its type at 124, and its data starts at 128. If `at` equals `length`,
    // the GLB has no binary chunk, which is allowed.
    uint64_t at = 20 + jsonLength;
    if (at < length) {
      if (at % 4 != 0) Fail("the GLB's JSON chunk does not end on a 4-byte boundary");
      if (at + 8 > length) Fail("truncated: the binary chunk's header runs past the end of the file");
      uint64_t binLength = ReadU32(&b[at]);
      if (ReadU32(&b[at + 4]) != kChunkBin) Fail("the GLB's second chunk is not a binary (BIN) chunk");
      if (at + 8 + binLength > length) Fail("truncated: the binary chunk runs past the end of the file");
      if (binLength < 4 || binLength % 4 != 0) Fail("the GLB's binary chunk is not a whole number of 4-byte words");
    }
    return std::string(reinterpret_cast<const char*>(&b[20]), static_cast<size_t>(jsonLength));
  }

  static uint64_t Unsigned(const json& o, const char* key, uint64_t fallback, const std::string& what,
                           const Reader& r) {
    // A missing key gives the fallback, so callers pick one that is a sound default or that fails
    // their next check. A number written as 3.0 is a float to the JSON library and is refused, as
    // is -1.
    if (!o.contains(key)) return fallback;
    const json& v = o[key];
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0))
      r.Fail(what + ": \"" + key + "\" must be a whole number of at least 0");
    return v.get<uint64_t>();
  }

  // What tinygltf takes on trust is checked here first, from the JSON: nesting depth, the
  // version, required extensions, every buffer view inside its buffer, and every URI a file
  // in the folder whose size matches.
  void Precheck(const std::string& text, bool binary) {
    json root;
    try {
      root = json::parse(text);
    } catch (const json::parse_error& e) {
      // The library counts bytes from 1, while `at` counts from 0 and is kept within the text. For
      // an error on the x of "{", newline, two spaces, "x", e.byte is 5 and `at` is 4. One line
      // break lies before it, so the line is 2; that break is at index 1, so the column is 4 - 1 =
      // 3.
      size_t at = std::min(e.byte > 0 ? e.byte - 1 : 0, text.size());
      size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
      size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
      size_t column = lineStart == std::string::npos ? at + 1 : at - lineStart;
      Fail(std::string(binary ? "the JSON chunk is malformed" : "malformed JSON") + " at line " + std::to_string(line) +
           ", column " + std::to_string(column));
    } catch (const json::exception& e) {
      Fail(std::string("malformed JSON: ") + e.what());
    }
    // Depth, without recursion.
    std::vector<std::pair<const json*, size_t>> stack{{&root, 1}};
    while (!stack.empty()) {
      auto [j, depth] = stack.back();
      stack.pop_back();
      if (depth > kMaxJsonDepth) Fail("the JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      if (j->is_structured())
        for (const json& child : *j) stack.push_back({&child, depth + 1});
    }
    if (!root.is_object()) Fail("the glTF JSON is not an object");
    // The contains tests come first because operator[] on a non-const object would add a missing
    // key.
    if (!root.contains("asset") || !root["asset"].is_object() || !root["asset"].contains("version") ||
        !root["asset"]["version"].is_string())
      Fail("no asset version: not a glTF 2.0 file");
    std::string version = root["asset"]["version"].get<std::string>();
    // Tests just the prefix, so any version that starts with "2." passes.
    if (version.rfind("2.", 0) != 0) Fail("glTF version " + Quoted(version) + " (only 2.0 is read)");
    // Only required extensions stop the import; optional ones are ignored or noted later. The
    // three accepted here are covered: unlit becomes a flag on the material, the texture transform
    // is applied to the coordinates, and quantised attributes are read by Component, which handles
    // integer types for any attribute.
    if (root.contains("extensionsRequired") && root["extensionsRequired"].is_array())
      for (const json& e : root["extensionsRequired"]) {
        std::string name = e.is_string() ? e.get<std::string>() : e.dump();
        if (name != "KHR_materials_unlit" && name != "KHR_mesh_quantization" && name != "KHR_texture_transform")
          Fail("the file needs the extension " + Quoted(name) + ", which the importer does not read");
      }

    // Returns a reference into root, or to a shared empty array when the key is missing, so the
    // loops below need no special case. The explicit return type matters: without it the lambda
    // would return copies.
    auto list = [&](const char* key) -> const json& {
      static const json empty = json::array();
      if (!root.contains(key)) return empty;
      if (!root[key].is_array()) Fail(Quoted(key) + " must be an array");
      return root[key];
    };
    const json& buffers = list("buffers");
    std::vector<uint64_t> bufferLengths;
    uint64_t total = 0;
    for (size_t i = 0; i < buffers.size(); ++i) {
      const json& b = buffers[i];
      std::string what = "buffer " + std::to_string(i);
      if (!b.is_object()) Fail(what + " is not an object");
      if (!b.contains("byteLength")) Fail(what + " has no byteLength");
      uint64_t length = Unsigned(b, "byteLength", 0, what, *this);
      // Also catches nothing but an explicit 0, since a missing byteLength was refused just above.
      if (length == 0) Fail(what + ": byteLength must be at least 1");
      if (length > kMaxBufferBytes)
        Fail(what + " claims " + std::to_string(length) + " bytes, more than a room may hold");
      // The sum is tested after each addition, and each length is already within the limit, so
      // `total` is at most twice the limit when it is tested and cannot build up until it wraps.
      total += length;
      if (total > kMaxBufferBytes) Fail("the buffers hold more than " + std::to_string(kMaxBufferBytes) + " bytes");
      // Pushed before the URI is looked at, so that the `continue` for data URIs cannot shift the
      // indices that the buffer views use.
      bufferLengths.push_back(length);
      if (b.contains("uri")) {
        if (!b["uri"].is_string()) Fail(what + ": its uri is not a string");
        std::string uri = b["uri"].get<std::string>();
        // A data URI carries its bytes inline, so there is no path to check.
        if (uri.rfind("data:", 0) == 0) continue;
        std::string path = LocalFile(uri, what);
        std::error_code ec;
        uint64_t size = std::filesystem::file_size(path, ec);
        if (ec) Fail(what + ": cannot read " + Quoted(path));
        // The size must match exactly. Longer files are refused too.
        if (size != length)
          Fail(what + ": " + Quoted(path) + " holds " + std::to_string(size) + " bytes, its byteLength says " +
               std::to_string(length));
      } else if (!(binary && i == 0)) {
        Fail(what + " has no uri (only a GLB's first buffer may live in its binary chunk)");
      }
    }
    const json& views = list("bufferViews");
    for (size_t i = 0; i < views.size(); ++i) {
      const json& v = views[i];
      std::string what = "bufferView " + std::to_string(i);
      if (!v.is_object()) Fail(what + " is not an object");
      // The fallback is larger than any index, so a view without "buffer" fails the next test like
      // one with a bad index.
      uint64_t buffer = Unsigned(v, "buffer", UINT64_MAX, what, *this);
      if (buffer >= bufferLengths.size()) Fail(what + " names no buffer");
      uint64_t offset = Unsigned(v, "byteOffset", 0, what, *this);
      uint64_t length = Unsigned(v, "byteLength", 0, what, *this);
      if (length == 0) Fail(what + ": byteLength must be at least 1");
      // Written as a subtraction because offset + length could wrap for huge values. With a
      // 100-byte buffer, offset 90 and length 20, the test is 20 > 10 and the view is refused. The
      // first half keeps the subtraction from going below zero.
      if (offset > bufferLengths[buffer] || length > bufferLengths[buffer] - offset)
        Fail(what + " reaches past the end of buffer " + std::to_string(buffer) + " (" + std::to_string(offset) +
             " + " + std::to_string(length) + " > " + std::to_string(bufferLengths[buffer]) + " bytes)");
      uint64_t stride = Unsigned(v, "byteStride", 0, what, *this);
      // Tested only when the key is there; the fallback 0 stands for tightly packed elements,
      // whereas a written 0 is refused.
      if (v.contains("byteStride") && (stride < 4 || stride > 252 || stride % 4 != 0))
        Fail(what + ": byteStride " + std::to_string(stride) + " is not a multiple of 4 from 4 to 252");
    }
    const json& images = list("images");
    // One entry per image, in the file's order, because Image() looks it up by the glTF image
    // index. Entries stay empty for images held in a buffer view or a data URI.
    _imageFiles.assign(images.size(), "");
    for (size_t i = 0; i < images.size(); ++i) {
      const json& im = images[i];
      std::string what = "image " + std::to_string(i);
      if (!im.is_object()) Fail(what + " is not an object");
      // A buffer view takes precedence: if an image has both, its uri is not examined and no file
      // is recorded.
      if (im.contains("bufferView")) {
        if (Unsigned(im, "bufferView", 0, what, *this) >= views.size()) Fail(what + " names no bufferView");
      } else if (im.contains("uri")) {
        if (!im["uri"].is_string()) Fail(what + ": its uri is not a string");
        std::string uri = im["uri"].get<std::string>();
        if (uri.rfind("data:", 0) == 0) continue;
        std::string path = LocalFile(uri, what);
        std::error_code ec;
        uint64_t size = std::filesystem::file_size(path, ec);
        if (ec) Fail(what + ": cannot read " + Quoted(path));
        if (size > kMaxImageFileBytes) Fail(what + ": " + Quoted(path) + " is larger than 64 MiB");
        _imageFiles[i] = path;
      } else {
        Fail(what + " has neither a uri nor a bufferView");
      }
    }
  }

  // A URI's file: relative, inside the folder (no "..", scheme or absolute path leading out of
  // it), and there. Percent escapes are decoded.
  std::string LocalFile(const std::string& uri, const std::string& what) const {
    // Decoding comes before all the checks, since they must see what the file system will see:
    // "%2e%2e/a.bin" turns into "../a.bin". Messages still quote the uri as written.
    std::string decoded;
    for (size_t i = 0; i < uri.size(); ++i) {
      auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
      // A percent sign without two hex digits after it is kept as it stands, so "100%.png" names a
      // file of just that name.
      if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) && hex(uri[i + 2])) {
        decoded += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += uri[i];
      }
    }
    if (decoded.empty()) Fail(what + ": its uri is empty");
    // A NUL can come in as %00. System calls stop at it, so the path opened could differ from the
    // path checked.
    if (decoded.find('\0') != std::string::npos) Fail(what + ": its uri holds a NUL character");
    auto outside = [&] {
      Fail(what + ": " + Quoted(uri) + " lies outside the folder of the file; only files beside it or below are read");
    };
    // A colon before the first slash marks a scheme or a drive letter, as in "file:a" or "C:/a".
    // After a slash it is part of a name, so "a/b:c.png" passes.
    size_t colon = decoded.find(':'), slash = decoded.find_first_of("/\\");
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
      if (decoded.rfind("http:", 0) == 0 || decoded.rfind("https:", 0) == 0)
        Fail(what + ": " + Quoted(uri) + " is on the network; the importer reads local files only");
      outside();
    }
    if (decoded[0] == '/' || decoded[0] == '\\') outside();
    // Depth below the folder after each segment; it may not drop below 0 even for a moment.
    // "a/../b.bin" goes 1, 0, 1 and passes, while "a/../../b.bin" goes 1, 0, -1 and is refused.
    // Empty segments and "." do not count.
    int depth = 0;
    std::string segment;
    // Runs one step past the end so that the last segment is handled too; the end is tested before
    // decoded[i] is read.
    for (size_t i = 0; i <= decoded.size(); ++i) {
      if (i == decoded.size() || decoded[i] == '/' || decoded[i] == '\\') {
        if (segment == "..") {
          if (--depth < 0) outside();
        } else if (!segment.empty() && segment != ".") {
          ++depth;
        }
        segment.clear();
      } else {
        segment += decoded[i];
      }
    }
    std::filesystem::path path = (std::filesystem::path(_folder) / decoded).lexically_normal();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) Fail(what + ": no such file " + Quoted(path.string()));
    // A link inside the folder may still lead out of it.
    auto base = std::filesystem::weakly_canonical(_folder, ec);
    auto real = std::filesystem::weakly_canonical(path, ec);
    if (ec) Fail(what + ": cannot read " + Quoted(path.string()));
    // Compares whole path components, not characters: for the folder /r/room, the file
    // /r/room/t/a.png matches to the end of the folder, but /r/room2/a.png stops at "room2". The
    // form with four iterators also copes with a file path shorter than the folder's.
    auto mismatch = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    if (mismatch.first != base.end()) outside();
    return path.string();
  }

  void WalkScene(GltfRoom& room) {
    const int nodeCount = static_cast<int>(_model.nodes.size());
    std::vector<int> roots;
    if (!_model.scenes.empty()) {
      int scene = _model.defaultScene;
      // tinygltf gives -1 when the file names no default scene; the first scene is then used.
      if (scene < 0) scene = 0;
      if (scene >= static_cast<int>(_model.scenes.size()))
        Fail("the default scene " + std::to_string(scene) + " does not exist");
      roots = _model.scenes[scene].nodes;
      if (_model.scenes.size() > 1)
        _unmapped.Add("only the default scene is imported; the file has " + std::to_string(_model.scenes.size()) +
                      " scenes");
    } else {
      // Without scenes, the roots are the nodes that no other node lists as a child. If every node
      // is some node's child, as in a closed ring, there are no roots, and Read then fails because
      // the room has no parts. Child indices out of range are passed over here, and Visit reports
      // them.
      std::vector<bool> child(nodeCount, false);
      for (const auto& n : _model.nodes)
        for (int c : n.children)
          if (c >= 0 && c < nodeCount) child[c] = true;
      for (int i = 0; i < nodeCount; ++i)
        if (!child[i]) roots.push_back(i);
    }
    // Marks the nodes between the root and the current one, not all nodes seen so far. A node
    // reached by two paths is therefore visited twice and gives two instances.
    std::vector<bool> onPath(nodeCount, false);
    for (int r : roots) Visit(r, Identity(), 0, onPath, room);
  }

  std::string NodeName(int index) const {
    const std::string& n = _model.nodes[index].name;
    return n.empty() ? "node " + std::to_string(index) : n;
  }

  void Visit(int index, const Matrix& parent, size_t depth, std::vector<bool>& onPath, GltfRoom& room) {
    // Must come before onPath and NodeName, which index by it unchecked.
    if (index < 0 || index >= static_cast<int>(_model.nodes.size()))
      Fail("the scene names node " + std::to_string(index) + ", which does not exist");
    if (onPath[index]) Fail("node " + Quoted(NodeName(index)) + " is its own ancestor");
    if (depth >= kMaxNodeDepth) Fail("nodes nest deeper than " + std::to_string(kMaxNodeDepth) + " levels");
    const tinygltf::Node& node = _model.nodes[index];
    // Checked before the matrices are multiplied, so the error names the node that holds the bad
    // number rather than one further down.
    for (double v : node.matrix)
      if (!std::isfinite(v)) Fail("node " + Quoted(NodeName(index)) + ": its matrix holds a number that is not finite");
    for (const auto* list : {&node.translation, &node.rotation, &node.scale})
      for (double v : *list)
        if (!std::isfinite(v))
          Fail("node " + Quoted(NodeName(index)) + ": its transform holds a number that is not finite");
    Matrix world = Multiply(parent, LocalMatrix(node));
    onPath[index] = true;
    // The value -1 means no mesh; anything lower is refused below as a bad reference.
    if (node.mesh >= 0) {
      if (node.mesh >= static_cast<int>(_model.meshes.size()))
        Fail("node " + Quoted(NodeName(index)) + " names mesh " + std::to_string(node.mesh) + ", which does not exist");
      AddMesh(index, world, room);
    } else if (node.mesh < -1) {
      Fail("node " + Quoted(NodeName(index)) + " names mesh " + std::to_string(node.mesh) + ", which does not exist");
    }
    if (node.camera >= 0) {
      // The first usable camera in walk order, parents before children, sets the start pose. A
      // glTF camera looks along its own -z axis with +y up.
      if (!room.camera) {
        auto p = Apply(world, 0, 0, 0, 1);
        auto f = Apply(world, 0, 0, -1, 0);
        auto u = Apply(world, 0, 1, 0, 0);
        Vector3 forward(static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]));
        Vector3 up(static_cast<float>(u[0]), static_cast<float>(u[1]), static_cast<float>(u[2]));
        // A scale of about zero leaves no direction to normalise. The room's camera then stays
        // unset, and a later one can still fill it.
        if (forward.magnitude() > 1e-6f && up.magnitude() > 1e-6f)
          room.camera = GltfRoomCamera{
              NodeName(index), Vector3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])),
              forward.normalized(), up.normalized()};
      } else {
        _unmapped.Add("only the first camera gives the start pose; other cameras are ignored", Quoted(NodeName(index)));
      }
    }
    if (node.extensions.count("KHR_lights_punctual") > 0)
      _unmapped.Add("lights are not used: the environment has one light estimate", Quoted(NodeName(index)));
    // `world` goes down as the children's parent matrix.
    for (int child : node.children) Visit(child, world, depth + 1, onPath, room);
    // Cleared on the way back so that a sibling branch may reach this node again. Failures throw
    // and end the whole read, so they need no clean-up.
    onPath[index] = false;
  }

  // Semantic names in a node's or mesh's extras, checked.
  std::optional<std::vector<std::string>> ExtrasSemantics(const tinygltf::Value& extras,
                                                          const std::string& what) const {
    // No result and an empty list differ: nullopt makes AddMesh fall back to the mesh's extras,
    // while an empty "semantic" array on the node counts as an answer and hides the mesh's names.
    if (!extras.IsObject()) return std::nullopt;
    const char* key = "semantic";
    if (!extras.Has(key)) return std::nullopt;
    const tinygltf::Value& v = extras.Get(key);
    std::vector<std::string> names;
    auto add = [&](const tinygltf::Value& item) {
      if (!item.IsString()) Fail(what + ": extras \"" + key + "\" must be a semantic channel name or a list of them");
      const std::string& name = item.Get<std::string>();
      // A negative index means the name is unknown, and that stops the import.
      if (SemanticChannelIndex(name) < 0)
        Fail(what + ": extras \"" + key + "\": " + Quoted(name) + " is not a semantic channel");
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    if (v.IsArray()) {
      for (size_t i = 0; i < v.ArrayLen(); ++i) add(v.Get(static_cast<int>(i)));
    } else {
      add(v);
    }
    return names;
  }

  // A typed window on an accessor, read one number at a time with Component. `data` points into
  // _model's buffers, so a View is valid only while they are unchanged. `stride` is in bytes, from
  // the start of one element to the start of the next.
  struct View {
    const uint8_t* data = nullptr;                     // null: every element reads as zeros
    // When set, it takes the place of `data`. Its values have been through Component already, so
    // they are not normalised a second time. Being shared, it makes copying a View cheap.
    std::shared_ptr<const std::vector<double>> dense;  // a sparse accessor's values, when set
    size_t count = 0;
    size_t stride = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;
  };

  // The size in bytes, or 0 for a type that glTF accessors may not use, such as doubles; Access
  // turns that 0 into an error.
  static size_t ComponentSize(int type) {
    switch (type) {
      case TINYGLTF_COMPONENT_TYPE_BYTE:
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
      case TINYGLTF_COMPONENT_TYPE_SHORT:
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
      default:
        return 0;
    }
  }

  // The accessor's bytes, every element inside its buffer view and buffer.
  // `count` elements of `element` bytes from byte `offset` of a buffer view (packed, or at the
  // view's stride), every one inside the view and its buffer.
  const uint8_t* Region(int view, uint64_t offset, uint64_t count, uint64_t element, bool packed, uint64_t& stride,
                        const std::string& at) const {
    // Needs count to be at least 1, because count - 1 below would wrap at 0. Access makes sure of
    // that for both normal and sparse data.
    if (view < 0 || view >= static_cast<int>(_model.bufferViews.size())) Fail(at + " names no bufferView");
    const tinygltf::BufferView& bv = _model.bufferViews[view];
    if (bv.buffer < 0 || bv.buffer >= static_cast<int>(_model.buffers.size()))
      Fail(at + ": its bufferView names no buffer");
    const tinygltf::Buffer& buffer = _model.buffers[bv.buffer];
    // Sparse indices and values are read packed, so a byteStride on their view is ignored.
    // `stride` is also the result handed back for the View.
    stride = !packed && bv.byteStride != 0 ? bv.byteStride : element;
    if (stride < element)
      Fail(at + ": its bufferView's byteStride " + std::to_string(stride) + " is shorter than an element");
    // The last element needs its own bytes but not the gap after it: three elements of 12 bytes at
    // stride 16 need 2 * 16 + 12 = 44 bytes, not 48.
    const uint64_t need = offset + stride * (count - 1) + element;
    // `offset` is tested alone as well, since a huge one could make `need` wrap to a small number.
    // The last test uses the bytes actually loaded, whereas Precheck compared with the length the
    // JSON declares.
    if (offset > bv.byteLength || need > bv.byteLength || bv.byteOffset + bv.byteLength > buffer.data.size())
      Fail(at + " reaches past the end of its bufferView: " + std::to_string(count) + " elements need " +
           std::to_string(need) + " bytes, the view holds " + std::to_string(bv.byteLength));
    return buffer.data.data() + bv.byteOffset + offset;
  }

  // Resolves an accessor to a View whose elements have all been checked to lie inside loaded data.
  // `components` is the number the caller needs, `what` starts the error text, and `maxCount`
  // bounds the memory that later steps may ask for.
  View Access(int index, int components, const std::string& what, size_t maxCount) const {
    if (index < 0 || index >= static_cast<int>(_model.accessors.size()))
      Fail(what + " names accessor " + std::to_string(index) + ", which does not exist");
    const tinygltf::Accessor& a = _model.accessors[index];
    std::string at = what + " (accessor " + std::to_string(index) + ")";
    // Negative for an unknown type, which therefore never matches; the message shows it as 0.
    int have = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    if (have != components)
      Fail(at + " has " + std::to_string(have < 0 ? 0 : have) + " components per element, " +
           std::to_string(components) + " are needed");
    size_t size = ComponentSize(a.componentType);
    if (size == 0) Fail(at + ": component type " + std::to_string(a.componentType) + " is not a glTF type");
    if (a.count == 0) Fail(at + " has no elements");
    if (a.count > maxCount)
      Fail(at + " holds " + std::to_string(a.count) + " elements, more than " + std::to_string(maxCount));
    View v;
    v.count = a.count;
    v.componentType = a.componentType;
    v.components = components;
    v.normalized = a.normalized;
    const uint64_t element = size * static_cast<uint64_t>(components);
    // An accessor without a buffer view is valid and reads as zeros: `data` stays null, and
    // Component returns 0 for it.
    if (a.bufferView >= 0) v.data = Region(a.bufferView, a.byteOffset, a.count, element, false, v.stride, at);
    if (!a.sparse.isSparse) return v;

    // Sparse: the base values (or zeros), with some elements replaced.
    const auto& sp = a.sparse;
    if (sp.count < 1 || static_cast<size_t>(sp.count) > a.count)
      Fail(at + ": its sparse count " + std::to_string(sp.count) + " must be from 1 to its count " +
           std::to_string(a.count));
    if (sp.indices.byteOffset < 0 || sp.values.byteOffset < 0) Fail(at + ": a sparse byteOffset is negative");
    // Starts as zeros, which is already the right base when there is no buffer view; the loop
    // below then does not run at all.
    auto dense = std::make_shared<std::vector<double>>(a.count * components, 0.0);
    for (size_t i = 0; v.data != nullptr && i < a.count; ++i)
      for (int c = 0; c < components; ++c) (*dense)[i * components + c] = Component(v, i, c);
    // `normalized` stays false, so Component returns the plain index. The view's count is not set,
    // as the loop below goes by sp.count.
    View indices;
    indices.componentType = sp.indices.componentType;
    indices.components = 1;
    size_t indexSize = ComponentSize(indices.componentType);
    if (indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
      Fail(at + ": its sparse indices must be unsigned bytes, shorts or ints");
    indices.data = Region(sp.indices.bufferView, static_cast<uint64_t>(sp.indices.byteOffset),
                          static_cast<uint64_t>(sp.count), indexSize, true, indices.stride, at + " sparse indices");
    // The replacement values share the accessor's component type, component count and
    // normalisation, so the View is copied and just its source is changed.
    View values = v;
    values.dense.reset();
    values.data = Region(sp.values.bufferView, static_cast<uint64_t>(sp.values.byteOffset),
                         static_cast<uint64_t>(sp.count), element, true, values.stride, at + " sparse values");
    for (size_t i = 0; i < static_cast<size_t>(sp.count); ++i) {
      double k = Component(indices, i, 0);
      if (k >= static_cast<double>(a.count))
        Fail(at + ": sparse index " + std::to_string(static_cast<uint64_t>(k)) + " names no element");
      // With 3 components and sparse index 2, the numbers go to dense[6], dense[7] and dense[8].
      // If an index comes twice, the later values win.
      for (int c = 0; c < components; ++c) (*dense)[static_cast<size_t>(k) * components + c] = Component(values, i, c);
    }
    // Set last, because Component prefers `dense` to `data` and the base values had to be read
    // from `data` first.
    v.dense = std::move(dense);
    return v;
  }

  // One number of one element as a double, which holds all the integer types here exactly. There
  // is no bounds check: the caller must stay below the View's count and components.
  static double Component(const View& v, size_t element, int c) {
    if (v.dense) return (*v.dense)[element * v.components + c];
    if (v.data == nullptr) return 0.0;
    const uint8_t* p = v.data + element * v.stride + c * ComponentSize(v.componentType);
    // Normalised integers map to 0 to 1, or -1 to 1 if signed. The signed range has one step more
    // below zero, so -128 / 127 = -1.008 is raised to -1.
    auto norm = [&](double value, double max) { return v.normalized ? std::max(value / max, -1.0) : value; };
    switch (v.componentType) {
      case TINYGLTF_COMPONENT_TYPE_BYTE:
        return norm(static_cast<int8_t>(p[0]), 127.0);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return norm(p[0], 255.0);
      case TINYGLTF_COMPONENT_TYPE_SHORT:
        return norm(static_cast<int16_t>(engine::LoadUnsigned<std::endian::little, uint16_t>(p)), 32767.0);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return norm(engine::LoadUnsigned<std::endian::little, uint16_t>(p), 65535.0);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        return norm(engine::LoadUnsigned<std::endian::little, uint32_t>(p), 4294967295.0);
      default:
        // Access and the sparse checks let no other type through, so this is a 32-bit float. It
        // ignores `normalized` and may be NaN or infinite, which callers must check.
        return std::bit_cast<float>(ReadU32(p));
    }
  }

  void AddMesh(int nodeIndex, const Matrix& world, GltfRoom& room) {
    const tinygltf::Node& node = _model.nodes[nodeIndex];
    const tinygltf::Mesh& mesh = _model.meshes[node.mesh];
    const std::string nodeName = NodeName(nodeIndex);
    const std::string meshName = mesh.name.empty() ? "mesh " + std::to_string(node.mesh) : mesh.name;
    auto semantics = ExtrasSemantics(node.extras, "node " + Quoted(nodeName));
    // The node's names win over the mesh's, so one instance of a shared mesh can be labelled
    // differently from the others.
    if (!semantics) semantics = ExtrasSemantics(mesh.extras, "mesh " + Quoted(meshName));
    const bool mirrored = Determinant3(world) < 0;
    if (!node.weights.empty() || !mesh.weights.empty())
      _unmapped.Add("morph targets are not applied: meshes are taken in their base shape", Quoted(meshName));
    // Each primitive that is kept becomes one part, again for each node that uses the mesh.
    // Skipped ones leave a note and do not add to the totals.
    for (size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
      const tinygltf::Primitive& prim = mesh.primitives[pi];
      std::string what = "mesh " + Quoted(meshName) + " primitive " + std::to_string(pi);
      // A negative mode stands for an absent one, and glTF's default is triangles.
      int mode = prim.mode < 0 ? TINYGLTF_MODE_TRIANGLES : prim.mode;
      if (mode > TINYGLTF_MODE_TRIANGLE_FAN)
        Fail(what + ": mode " + std::to_string(mode) + " is not a glTF primitive mode");
      if (mode < TINYGLTF_MODE_TRIANGLES) {
        _unmapped.Add("points and lines have no surface and were left out", Quoted(meshName));
        continue;
      }
      auto pos = prim.attributes.find("POSITION");
      if (pos == prim.attributes.end()) {
        _unmapped.Add("primitives without positions were left out", Quoted(meshName));
        continue;
      }
      GltfRoomPart part;
      part.node = nodeName;
      part.mesh = meshName;
      part.nodeIndex = nodeIndex;
      part.primitive = static_cast<int>(pi);
      part.extrasSemantics = semantics;
      View positions = Access(pos->second, 3, what + " POSITION", kMaxGltfVertices);
      // Tested before the positions are stored, so that many instances of a big mesh cannot use up
      // memory first.
      if (_vertices + positions.count > kMaxGltfVertices)
        Fail("the file holds more than " + std::to_string(kMaxGltfVertices) + " vertices (counting every instance)");
      part.positions.reserve(positions.count);
      for (size_t i = 0; i < positions.count; ++i) {
        auto p = Apply(world, Component(positions, i, 0), Component(positions, i, 1), Component(positions, i, 2), 1);
        // The limit of 1e30 lies far below the largest float, about 3.4e38, so the cast below
        // cannot turn a finite double into infinity.
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || std::fabs(p[0]) > 1e30 ||
            std::fabs(p[1]) > 1e30 || std::fabs(p[2]) > 1e30)
          Fail(what + ": vertex " + std::to_string(i) + " of node " + Quoted(nodeName) + " is not a finite position");
        part.positions.emplace_back(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
      }
      if (auto uv = prim.attributes.find("TEXCOORD_0"); uv != prim.attributes.end()) {
        View uvs = Access(uv->second, 2, what + " TEXCOORD_0", kMaxGltfVertices);
        if (uvs.count != positions.count)
          Fail(what + ": TEXCOORD_0 has " + std::to_string(uvs.count) + " elements, POSITION " +
               std::to_string(positions.count));
        part.uvs.reserve(uvs.count);
        for (size_t i = 0; i < uvs.count; ++i) {
          double u = Component(uvs, i, 0), v = Component(uvs, i, 1);
          if (!std::isfinite(u) || !std::isfinite(v) || std::fabs(u) > 1e6 || std::fabs(v) > 1e6)
            Fail(what + ": texture coordinate " + std::to_string(i) + " is not a finite number below a million");
          part.uvs.emplace_back(static_cast<float>(u), static_cast<float>(v));
        }
      }
      if (auto color = prim.attributes.find("COLOR_0"); color != prim.attributes.end()) {
        // COLOR_0 may hold three or four components. For a bad accessor index four is assumed, and
        // Access then reports the missing accessor.
        int type = color->second >= 0 && color->second < static_cast<int>(_model.accessors.size())
                       ? _model.accessors[color->second].type
                       : TINYGLTF_TYPE_VEC4;
        View colors = Access(color->second, type == TINYGLTF_TYPE_VEC3 ? 3 : 4, what + " COLOR_0", kMaxGltfVertices);
        if (colors.count != positions.count)
          Fail(what + ": COLOR_0 has " + std::to_string(colors.count) + " elements, POSITION " +
               std::to_string(positions.count));
        double sum[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < colors.count; ++i)
          for (int c = 0; c < colors.components; ++c) {
            double v = Component(colors, i, c);
            if (!std::isfinite(v)) Fail(what + ": COLOR_0 element " + std::to_string(i) + " is not a finite number");
            // Added up as linear values and converted to sRGB after averaging: half black and half
            // white vertices give a mean of 0.5 and so a stored 0.735. Averaging sRGB values would
            // come out darker. Alpha has no curve and is stored as the plain mean.
            sum[c] += std::clamp(v, 0.0, 1.0);
          }
        const double n = static_cast<double>(colors.count);
        part.vertexColor = engine::Color(LinearToSrgb(sum[0] / n), LinearToSrgb(sum[1] / n), LinearToSrgb(sum[2] / n),
                                         colors.components == 4 ? static_cast<float>(sum[3] / n) : 1.0f);
        _unmapped.Add("vertex colours are averaged into one colour per object", Quoted(meshName));
      }
      if (!prim.targets.empty())
        _unmapped.Add("morph targets are not applied: meshes are taken in their base shape", Quoted(meshName));

      std::vector<uint32_t> corners;
      if (prim.indices >= 0) {
        // The cap is three corners for each allowed triangle. A strip or fan can make more
        // triangles than a third of its corners, so the total is tested again further down.
        View indices = Access(prim.indices, 1, what + " indices", 3 * kMaxGltfTriangles);
        if (indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
          Fail(what + ": indices must be unsigned bytes, shorts or ints");
        // Access would read such indices as all zeros, which names the first vertex each time.
        // Sparse indices without a base are fine, as `dense` is then set.
        if (indices.data == nullptr && !indices.dense) Fail(what + ": its indices have no bufferView");
        // Indices are whole numbers whatever the accessor says; with the flag left on, an index of
        // 65535 in shorts would be read as 1.
        indices.normalized = false;
        corners.reserve(indices.count);
        for (size_t i = 0; i < indices.count; ++i) {
          double value = Component(indices, i, 0);
          if (value >= static_cast<double>(positions.count))
            Fail(what + ": index " + std::to_string(static_cast<uint64_t>(value)) + " (at " + std::to_string(i) +
                 ") names no vertex; the primitive has " + std::to_string(positions.count));
          corners.push_back(static_cast<uint32_t>(value));
        }
      } else {
        // Without indices the vertices are used in the order they are stored.
        corners.resize(positions.count);
        for (size_t i = 0; i < positions.count; ++i) corners[i] = static_cast<uint32_t>(i);
      }
      auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
        // Drops triangles that name a vertex twice, as strips do where pieces are joined. The test
        // goes by index, so separate vertices at the same place do not count as equal.
        if (a == b || b == c || a == c) return;
        // The positions are already in world space, so a mirroring transform such as scale (-1, 1,
        // 1) has turned the triangles over. Swapping two corners, (0, 1, 2) to (0, 2, 1), makes
        // them face the right way again.
        if (mirrored) std::swap(b, c);
        part.triangles.insert(part.triangles.end(), {a, b, c});
      };
      if (mode == TINYGLTF_MODE_TRIANGLES) {
        if (corners.size() % 3 != 0)
          Fail(what + ": " + std::to_string(corners.size()) + " corners are not a whole number of triangles");
        for (size_t i = 0; i + 2 < corners.size(); i += 3) add(corners[i], corners[i + 1], corners[i + 2]);
      } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        // Written as i + 2 < size, so that fewer than three corners simply give no triangle; size
        // - 2 would wrap.
        for (size_t i = 0; i + 2 < corners.size(); ++i)
          if (i % 2 == 0)
            add(corners[i], corners[i + 1], corners[i + 2]);
          else
            add(corners[i], corners[i + 2], corners[i + 1]);
      } else {
        // All triangles share the first corner: corners 0 to 3 give (1, 2, 0) and (2, 3, 0), the
        // same winding as (0, 1, 2) and (0, 2, 3).
        for (size_t i = 1; i + 1 < corners.size(); ++i) add(corners[i], corners[i + 1], corners[0]);
      }
      if (part.triangles.empty()) {
        _unmapped.Add("primitives whose triangles all have no area were left out", Quoted(meshName));
        continue;
      }
      _triangles += part.triangles.size() / 3;
      _vertices += part.positions.size();
      if (_triangles > kMaxGltfTriangles)
        Fail("the file holds more than " + std::to_string(kMaxGltfTriangles) + " triangles (counting every instance)");
      // Called after the empty parts are dropped, so a material used by those alone does not get
      // into the room.
      part.material = Material(prim.material, what);
      // Alpha has a meaning just for blended materials; elsewhere the averaged vertex alpha is
      // replaced by 1 to keep the part opaque.
      if (part.vertexColor && (part.material < 0 || !_materials[part.material].blended)) part.vertexColor->a = 1.0f;
      if (part.material >= 0) {
        const auto& m = _materials[part.material].uvTransform;
        // The transform is worked into the part's own coordinates. That is possible because the
        // part has its own copy of them, even when its mesh or material is shared.
        for (Vector2& t : part.uvs) {
          double u = t.x, v = t.y;
          t = Vector2(static_cast<float>(m[0] * u + m[1] * v + m[2]), static_cast<float>(m[3] * u + m[4] * v + m[5]));
        }
      }
      if (part.material >= 0 && _materials[part.material].image >= 0 && part.uvs.empty())
        _unmapped.Add("textures of primitives without texture coordinates are not shown", Quoted(meshName));
      room.parts.push_back(std::move(part));
    }
  }

  // Returns the position in _materials for a glTF material index, or -1 for none. The two differ,
  // since materials are added in order of first use.
  int Material(int index, const std::string& what) {
    if (index < 0) return -1;
    if (index >= static_cast<int>(_model.materials.size()))
      Fail(what + " names material " + std::to_string(index) + ", which does not exist");
    // A material seen before is reused, which also keeps Image() and the notes below from running
    // again for it.
    if (auto it = _materialMap.find(index); it != _materialMap.end()) return it->second;
    const tinygltf::Material& m = _model.materials[index];
    GltfRoomMaterial out;
    out.name = m.name.empty() ? "material " + std::to_string(index) : m.name;
    const std::string where = Quoted(out.name);
    out.blended = m.alphaMode == "BLEND";
    const auto& factor = m.pbrMetallicRoughness.baseColorFactor;
    if (factor.size() == 4) {
      for (double v : factor)
        if (!std::isfinite(v)) Fail("material " + where + ": its base colour is not finite");
      // A base colour's alpha counts only in BLEND mode; masked and opaque materials get 1.
      float alpha = out.blended ? static_cast<float>(std::clamp(factor[3], 0.0, 1.0)) : 1.0f;
      // glTF gives the factor in linear light, so the three colour channels are converted and
      // alpha is not.
      out.baseColor = engine::Color(LinearToSrgb(factor[0]), LinearToSrgb(factor[1]), LinearToSrgb(factor[2]), alpha);
    }
    if (m.alphaMode == "MASK") _unmapped.Add("alpha masks are not applied: masked materials are drawn opaque", where);
    out.unlit = m.extensions.count("KHR_materials_unlit") > 0;
    const auto& base = m.pbrMetallicRoughness.baseColorTexture;
    if (base.index >= 0) {
      if (base.index >= static_cast<int>(_model.textures.size()))
        Fail("material " + where + " names texture " + std::to_string(base.index) + ", which does not exist");
      if (base.texCoord != 0)
        _unmapped.Add("textures on a second set of texture coordinates are drawn with the first", where);
      if (auto t = base.extensions.find("KHR_texture_transform"); t != base.extensions.end())
        out.uvTransform = TextureTransform(t->second, "material " + where);
      int source = _model.textures[base.index].source;
      // A texture may have no plain source, for example when an extension supplies its image. The
      // material then keeps its base colour.
      if (source < 0) {
        _unmapped.Add("textures without a PNG or JPEG source are not shown; those materials keep their base colour",
                      where);
      } else {
        if (source >= static_cast<int>(_model.images.size()))
          Fail("texture " + std::to_string(base.index) + " names image " + std::to_string(source) +
               ", which does not exist");
        // May be -1 when the picture is neither PNG nor JPEG, which callers treat like a material
        // without a texture.
        out.image = Image(source, where);
      }
    }
    if (m.normalTexture.index >= 0 || m.occlusionTexture.index >= 0 || m.emissiveTexture.index >= 0 ||
        m.pbrMetallicRoughness.metallicRoughnessTexture.index >= 0)
      _unmapped.Add("normal, occlusion, emissive and metal-roughness textures are not used: shading is baked", where);
    for (const auto& e : m.extensions)
      if (e.first != "KHR_materials_unlit") _unmapped.Add("the material extension " + e.first + " is not used", where);
    // Taken before the push, so it is the index that the new material gets.
    int at = static_cast<int>(_materials.size());
    _materials.push_back(std::move(out));
    _materialMap[index] = at;
    return at;
  }

  // KHR_texture_transform: translation × rotation × scale of the texture coordinates.
  std::array<double, 6> TextureTransform(const tinygltf::Value& t, const std::string& what) {
    // The fallback sets how many numbers are wanted. A single number counts as a list of one,
    // which suits "rotation". Entries that are not numbers are dropped, so the length test then
    // catches them: an offset of [0.5, "x"] leaves one value where two are needed.
    auto numbers = [&](const char* key, std::vector<double> fallback) {
      if (!t.IsObject() || !t.Has(key)) return fallback;
      const tinygltf::Value& v = t.Get(key);
      std::vector<double> out;
      if (v.IsNumber()) out.push_back(v.GetNumberAsDouble());
      for (size_t i = 0; v.IsArray() && i < v.ArrayLen(); ++i)
        if (v.Get(static_cast<int>(i)).IsNumber()) out.push_back(v.Get(static_cast<int>(i)).GetNumberAsDouble());
      if (out.size() != fallback.size()) Fail(what + ": KHR_texture_transform \"" + key + "\" is malformed");
      for (double x : out)
        if (!std::isfinite(x) || std::fabs(x) > 1e6)
          Fail(what + ": KHR_texture_transform \"" + key + "\" is out of range");
      return out;
    };
    if (t.IsObject() && t.Has("texCoord"))
      _unmapped.Add("textures on a second set of texture coordinates are drawn with the first", what);
    std::vector<double> offset = numbers("offset", {0, 0}), scale = numbers("scale", {1, 1}),
                        rotation = numbers("rotation", {0});
    const double c = std::cos(rotation[0]), s = std::sin(rotation[0]);
    // Two rows of three, applied in AddMesh as u' = m0 * u + m1 * v + m2 and v' = m3 * u + m4 * v
    // + m5. With scale (2, 3), offset (0.5, 0) and no rotation, (0.25, 0.5) becomes (1.0, 1.5). A
    // rotation of a quarter turn alone takes (0, 1) to (1, 0).
    return {c * scale[0], s * scale[1], offset[0], -s * scale[0], c * scale[1], offset[1]};
  }

  int Image(int index, const std::string& material) {
    // The map also remembers -1, so an unusable image is examined once and its note names the
    // first material that uses it.
    if (auto it = _imageMap.find(index); it != _imageMap.end()) return it->second;
    tinygltf::Image& im = _model.images[index];
    GltfRoomImage out;
    std::string label = "image " + std::to_string(index);
    // A data URI is left out of the label, as it would put the whole encoded picture into the
    // message.
    if (!im.uri.empty() && im.uri.rfind("data:", 0) != 0) label += " (" + Quoted(im.uri) + ")";
    if (index < static_cast<int>(_imageFiles.size()) && !_imageFiles[index].empty()) {
      try {
        // The size limit is given again because the file is opened anew here, some time after
        // Precheck measured it.
        std::string bytes = engine::ReadTextFile(_imageFiles[index], kMaxImageFileBytes);
        out.bytes.assign(bytes.begin(), bytes.end());
      } catch (const std::exception& e) {
        Fail(label + ": " + e.what());
      }
    } else {
      // Moves the bytes out of _model, so this can work only once per image; the lookup at the top
      // sees to that.
      out.bytes = std::move(im.image);
    }
    if (out.bytes.empty()) Fail(label + " holds no bytes");
    out.extension = ImageExtension(out.bytes);
    int at = -1;
    if (out.extension.empty()) {
      _unmapped.Add("images that are neither PNG nor JPEG are not shown; their materials keep their base colour",
                    label + " of " + material);
    } else {
      // The image's own name comes first, then the file name without folder and extension, so
      // "tex/wood.png" gives "wood", and last its number.
      out.name = !im.name.empty()                                   ? im.name
                 : !im.uri.empty() && im.uri.rfind("data:", 0) != 0 ? std::filesystem::path(im.uri).stem().string()
                                                                    : "image " + std::to_string(index);
      at = static_cast<int>(_images.size());
      _images.push_back(std::move(out));
    }
    _imageMap[index] = at;
    return at;
  }

  std::string _file;
  std::string _folder;
  tinygltf::Model _model;
  std::vector<std::string> _imageFiles;  // per image: its checked file, or "" when embedded
  std::vector<GltfRoomMaterial> _materials;
  std::vector<GltfRoomImage> _images;
  // From glTF indices to positions in _materials and _images. An image that cannot be shown maps
  // to -1.
  std::map<int, int> _materialMap, _imageMap;
  // Totals over the parts kept so far, with a mesh counted again for each node that shows it.
  size_t _triangles = 0, _vertices = 0;
  Unmapped _unmapped;
};

}  // namespace

GltfRoom ReadGltfRoom(const std::vector<uint8_t>& bytes, const std::string& file, const std::string& folder) {
  // The Reader is a temporary, so its state ends with this call. An empty folder becomes ".",
  // which resolves URIs against the current directory.
  return Reader(file, folder.empty() ? "." : folder).Read(bytes);
}

GltfRoom LoadGltfRoom(const std::string& path) {
  std::string bytes;
  try {
    bytes = engine::ReadTextFile(path, kMaxGltfFileBytes);
  } catch (const engine::FileReadError& e) {
    // Rethrown as an import error with the same path, so that an unreadable file and a malformed
    // one reach the caller as the same type.
    throw GltfImportError(path, e.reason());
  }
  // URIs are resolved beside the glTF file itself. A bare name such as "room.glb" has an empty
  // parent path, which stands for the current directory.
  std::string folder = std::filesystem::path(path).parent_path().string();
  return ReadGltfRoom(std::vector<uint8_t>(bytes.begin(), bytes.end()), path, folder.empty() ? "." : folder);
}

}  // namespace arplatform::sim

// Reads a glTF 2.0 file (GLB, or .gltf text with its buffers and images beside it) into a
// GltfRoom: every triangle primitive of the default scene's nodes as one part, its node
// transforms applied, in the file's own axes (metres, y up, right-handed); the materials' base
// colours and colour textures; the images' bytes (PNG or JPEG, not decoded); the first camera
// node's pose; the semantic labels that nodes or meshes carry in their extras; and a note for
// everything the file holds that an environment cannot show (lines, vertex colours, other
// textures, lights, animations...). Vertex colours are averaged into one colour per part.
//
// Every problem with the bytes (not glTF, truncated, malformed JSON, an accessor or index out
// of range, a buffer or image that is missing or lies outside the file's folder, a count too
// large) throws GltfImportError "FILE: reason". Nothing outside `folder` is ever read.
//
//   GltfRoom room = ReadGltfRoom(bytes, "rooms/den.glb", "rooms");
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/vector2.h"
#include "engine/core/vector3.h"

namespace arplatform::sim {

class GltfImportError : public std::runtime_error {
 public:
  GltfImportError(const std::string& file, const std::string& reason)
      : std::runtime_error(file + ": " + reason), _reason(reason) {}
  const std::string& reason() const { return _reason; }

 private:
  std::string _reason;
};

struct GltfRoomImage {
  std::string name;       // the image's name, else its file name, else "image N"
  std::string extension;  // "png" or "jpg", from the bytes
  std::vector<uint8_t> bytes;
};

struct GltfRoomMaterial {
  std::string name;
  engine::Color baseColor = engine::Color::white();  // sRGB, alpha 1 unless blended
  int image = -1;                                    // into GltfRoom::images; -1: colour only
  bool unlit = false;
  bool blended = false;  // alphaMode BLEND: alpha counts
  // The colour texture's KHR_texture_transform as u' = m[0] u + m[1] v + m[2], v' = m[3] u + m[4] v + m[5].
  std::array<double, 6> uvTransform{1, 0, 0, 0, 1, 0};
};

struct GltfRoomPart {
  std::string node;  // the node's name, else "node N"
  std::string mesh;  // the mesh's name, else "mesh N"
  int nodeIndex = 0;
  int primitive = 0;
  int material = -1;                         // into GltfRoom::materials; -1: plain white
  std::vector<engine::Vector3> positions;    // the file's axes, node transforms applied
  std::vector<engine::Vector2> uvs;          // glTF's (v down), one per position, or none; transformed
  std::optional<engine::Color> vertexColor;  // the average of COLOR_0 (sRGB), which an object shows as one
  std::vector<uint32_t> triangles;           // counter-clockwise seen from the front
  // Semantic channel names from the node's extras, else the mesh's ("semantic": a name or a list).
  std::optional<std::vector<std::string>> extrasSemantics;
};

struct GltfRoomCamera {
  std::string node;
  engine::Vector3 position;
  engine::Vector3 forward;  // unit, the file's axes
  engine::Vector3 up;
};

struct GltfRoom {
  std::vector<GltfRoomPart> parts;
  std::vector<GltfRoomMaterial> materials;
  std::vector<GltfRoomImage> images;
  std::optional<GltfRoomCamera> camera;
  std::vector<std::string> unmapped;  // one sentence each
};

// Bounds on what one file may hold.
inline constexpr size_t kMaxGltfFileBytes = 512u << 20;
inline constexpr size_t kMaxGltfTriangles = 8u << 20;
inline constexpr size_t kMaxGltfVertices = 8u << 20;

// `bytes` is the whole file; `file` names it in errors; relative URIs resolve against `folder`.
GltfRoom ReadGltfRoom(const std::vector<uint8_t>& bytes, const std::string& file, const std::string& folder);
// Reads the file and calls ReadGltfRoom with its folder.
GltfRoom LoadGltfRoom(const std::string& path);

}  // namespace arplatform::sim

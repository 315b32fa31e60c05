// VpsMap: what the visual positioning service knows of one mapped place: image features seen
// there, each with its 3D position in the map's space (the place's own frame: its position is
// the origin, its rotation the axes; metres, engine axes). Built by BuildVpsMap from rendered
// views of the environment and kept on disk in a small binary file (docs/vps-protocol.md,
// "Map files") together with its index (a vocabulary tree over the descriptors, see
// vps_index.h); a file of the first format, without an index, gets one built as it loads.
//
//   VpsMap map = LoadVpsMap("assets/maps/living_room_sofa.torvmap");   // throws VpsMapError
//   SaveVpsMap(map, "out.torvmap");
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "arplatform/localization/vps_index.h"
#include "arplatform/vision/image_features.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector3.h"

namespace arplatform::localization {

class VpsMapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct VpsMap {
  static constexpr size_t kMaxPoints = 500000;
  static constexpr size_t kMaxIdentifierBytes = 128;

  std::string identifier;
  // Where the map's space sits in the environment it was built from (for tools; localization
  // answers in map space).
  engine::Vector3 placePosition;
  engine::Quaternion placeRotation;
  float radius = 2.0f;
  std::string environment;  // the environment's name
  uint32_t views = 0;       // rendered views it was built from

  std::vector<engine::Vector3> points;  // map space
  std::vector<uint8_t> descriptors;     // vision::kDescriptorBytes per point
  VpsIndex index;                       // over the descriptors; empty until built

  // Builds the index over the current points.
  void BuildIndex() { index = VpsIndex::Build(descriptors.data(), points.size()); }

  size_t size() const { return points.size(); }
  const uint8_t* Descriptor(size_t i) const { return descriptors.data() + i * vision::kDescriptorBytes; }
};

// The file's bytes; DecodeVpsMap checks every size and value and throws VpsMapError.
std::vector<uint8_t> EncodeVpsMap(const VpsMap& map);
VpsMap DecodeVpsMap(const uint8_t* data, size_t size);

void SaveVpsMap(const VpsMap& map, const std::string& path);
// Throws VpsMapError naming the file and what is wrong with it.
VpsMap LoadVpsMap(const std::string& path);

}  // namespace arplatform::localization

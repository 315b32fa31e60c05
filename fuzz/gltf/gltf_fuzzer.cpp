// libFuzzer target for the glTF room reader: any bytes (GLB or glTF text) read to a room whose
// triangles index its positions and whose texture coordinates match them, or are refused with
// a GltfImportError naming the file. Files the input names are looked up in ./files, which
// run.sh fills with the seeds' buffer and picture; nothing outside it is ever read.
#include <cstdio>
#include <cstdlib>

#include "arplatform/sim/gltf_room_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  try {
    arplatform::sim::GltfRoom room = arplatform::sim::ReadGltfRoom(bytes, "fuzz.glb", "files");
    for (const auto& part : room.parts) {
      if (part.triangles.empty() || part.triangles.size() % 3 != 0) std::abort();
      for (uint32_t index : part.triangles)
        if (index >= part.positions.size()) std::abort();
      if (!part.uvs.empty() && part.uvs.size() != part.positions.size()) std::abort();
      if (part.material >= static_cast<int>(room.materials.size())) std::abort();
    }
    for (const auto& material : room.materials)
      if (material.image >= static_cast<int>(room.images.size())) std::abort();
  } catch (const arplatform::sim::GltfImportError& e) {
    if (e.reason().empty()) {
      std::fprintf(stderr, "an error without a reason\n");
      std::abort();
    }
  }
  return 0;
}

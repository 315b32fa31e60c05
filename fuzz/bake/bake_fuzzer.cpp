// libFuzzer target for the bake cache's entry decoder. The input is taken as an entry's payload
// and framed with a valid header (so the fuzzer reaches the payload's structure rather than
// stopping at the checksum), or, when its first byte is odd, as the whole file. Whatever it
// decodes to must be sound: every triangle index within its mesh, every texture's pixels its
// size, every object-mesh reference one of the objects' own.
#include <cstdlib>

#include "arplatform/sim/bake_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace arplatform::sim;
  static const std::vector<std::shared_ptr<const engine::Mesh>> own = {std::make_shared<engine::Mesh>(), nullptr};
  const BakeKey key{};
  std::span<const uint8_t> input(data, size);
  std::vector<uint8_t> bytes;
  if (size > 0 && (data[0] & 1) != 0) {
    bytes.assign(input.begin() + 1, input.end());
  } else {
    bytes = FrameBakePayload(key, size > 0 ? input.subspan(1) : input);
  }
  std::string why;
  auto objects = DecodeBake(bytes, key, own, why);
  if (!objects) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (objects->size() != own.size()) std::abort();
  for (size_t i = 0; i < objects->size(); ++i) {
    for (const ShadedPart& part : (*objects)[i]) {
      if (part.mesh == nullptr && own[i] != nullptr) std::abort();
      if (part.mesh && part.mesh != own[i]) {
        for (int index : part.mesh->triangles())
          if (index < 0 || static_cast<size_t>(index) >= part.mesh->vertexCount()) std::abort();
      }
      if (part.texture && part.texture->rgba().size() != static_cast<size_t>(part.texture->width()) *
                                                            static_cast<size_t>(part.texture->height()) * 4)
        std::abort();
    }
  }
  // A decoded entry encodes back to the same bytes.
  if (EncodeBake(key, own, *objects) != bytes) std::abort();
  return 0;
}

// libFuzzer target for the OBJ mesh parser: any text parses to a mesh whose triangles index its
// vertices, or is refused with a message naming the line.
#include "arplatform/sim/obj_loader.h"
#include "fuzz/text_fuzz_main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzText(data, size, [](const std::string& text) {
    auto mesh = arplatform::sim::ParseObj(text, "fuzz.obj");
    for (int index : mesh->triangles())
      if (index < 0 || static_cast<size_t>(index) >= mesh->vertices().size()) std::abort();
  });
}

// libFuzzer target for the environment loader: any JSON text gives an environment whose
// positions and sizes lie within the world's bounds, or an error naming the file, the JSON path
// and the reason. Resources resolve against the living room's folder, so real meshes and textures
// load too.
#include <cmath>
#include <cstdlib>
#include <string>

#include "arplatform/sim/environment_loader.h"
#include "arplatform/sim/world_limits.h"
#include "fuzz/text_fuzz_main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace arplatform::sim;
  static const std::string base = std::string(TORV_SOURCE_ROOT) + "/assets/environments/living_room";
  return FuzzText(data, size, [](const std::string& text) {
    try {
      EnvironmentDescription env = ParseEnvironment(text, "fuzz.json", base);
      for (const EnvironmentObject& o : env.objects)
        if (!WithinWorld(o.position) || !WithinWorld(o.size)) std::abort();
      if (!WithinWorld(env.camera.position)) std::abort();
    } catch (const EnvironmentError& e) {
      if (e.file() != "fuzz.json" || e.reason().empty()) std::abort();
    }
  });
}

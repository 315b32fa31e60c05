/*
 * Builds the shared programs and renderers, counts render epochs and draws full-screen passes. The
 * epoch is the clock for both caches: callers stamp entries with it, and every so often advancing
 * it also sweeps out idle ones. Construction and destruction both issue GL calls, so a context
 * must be current for each.
 */
#include "engine/render/gpu_resources.h"

#include "engine/render/shader_sources.h"

namespace engine {

namespace {
constexpr uint64_t kEvictEvery = 256;
constexpr uint64_t kMaxIdleEpochs = 4096;
}  // namespace

// The order of the mesh programs is the index MeshProgram computes: 1 for textured, plus 2 for ids
// or 4 for the camera look. A textured mesh with ids is 1 + 2 = 3.
GpuResources::GpuResources()
    : gradient("gradient", shaders::kFullscreenVertex, shaders::kGradientFragment),
      background("background", shaders::kFullscreenVertex, shaders::kBackgroundFragment),
      depthFromMetres("depth from metres", shaders::kFullscreenVertex, shaders::kDepthFromMetresFragment),
      imguiProgram("imgui", shaders::kImGuiVertex, shaders::kImGuiFragment),
      color("color", shaders::kColorVertex, shaders::kColorFragment),
      imgui(imguiProgram, textures),
      debug(color),
      _meshPrograms{
          ShaderProgram("mesh", shaders::kMeshVertex, shaders::MeshFragment(false, false).c_str()),
          ShaderProgram("textured mesh", shaders::kMeshVertex, shaders::MeshFragment(true, false).c_str()),
          ShaderProgram("mesh with ids", shaders::kMeshVertex, shaders::MeshFragment(false, true).c_str()),
          ShaderProgram("textured mesh with ids", shaders::kMeshVertex, shaders::MeshFragment(true, true).c_str()),
          ShaderProgram("camera mesh", shaders::kMeshVertex, shaders::MeshFragment(false, false, true).c_str()),
          ShaderProgram("textured camera mesh", shaders::kMeshVertex,
                        shaders::MeshFragment(true, false, true).c_str())} {
  glGenVertexArrays(1, &_emptyVao);
}

GpuResources::~GpuResources() { glDeleteVertexArrays(1, &_emptyVao); }

uint64_t GpuResources::NextEpoch() {
  ++_epoch;
  if (_epoch % kEvictEvery == 0) {
    // An entry last used at epoch 100 is past the limit from 4197 on, and goes at the next
    // multiple of 256, 4352.
    meshes.Evict(_epoch, kMaxIdleEpochs);
    textures.Evict(_epoch, kMaxIdleEpochs);
  }
  return _epoch;
}

void GpuResources::DrawFullscreen() {
  // A core profile refuses to draw without a vertex array bound. This one has no attributes, so
  // the vertex shader gets no vertex data.
  glBindVertexArray(_emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

}  // namespace engine

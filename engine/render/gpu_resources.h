// The GL objects shared by every device of a process: the renderer's programs, the GPU copies of
// meshes and textures, the ImGui and debug-overlay renderers. Owned by the GraphicsContext and
// created with it (program compile errors surface as GraphicsError there).
//
// Each pass begins with NextEpoch(); caches remember the epoch of each entry's last use and now and
// then release entries idle for a long while.
#pragma once

#include <cstdint>

#include "engine/render/debug_renderer.h"
#include "engine/render/gpu_mesh_cache.h"
#include "engine/render/gpu_texture_cache.h"
#include "engine/render/imgui_renderer.h"
#include "engine/render/mesh_pass.h"
#include "engine/render/shader_program.h"

namespace engine {

class GpuResources {
 public:
  GpuResources();
  ~GpuResources();
  GpuResources(const GpuResources&) = delete;
  GpuResources& operator=(const GpuResources&) = delete;

  uint64_t epoch() const { return _epoch; }
  uint64_t NextEpoch();
  // Draws a screen-filling triangle with the program in use.
  void DrawFullscreen();

  // The mesh program for a material with or without a texture, drawn into a target with or
  // without an object-id attachment, or with the camera's look (never with ids).
  ShaderProgram& MeshProgram(bool textured, bool objectIds, bool cameraLook = false) {
    return _meshPrograms[(textured ? 1 : 0) + (cameraLook ? 4 : objectIds ? 2 : 0)];
  }
  ShaderProgram gradient;
  ShaderProgram background;
  ShaderProgram depthFromMetres;
  ShaderProgram imguiProgram;
  ShaderProgram color;
  GpuMeshCache meshes;
  GpuTextureCache textures;
  ImGuiRenderer imgui;
  DebugRenderer debug;
  MeshPass meshPass;

 private:
  ShaderProgram _meshPrograms[6];
  GLuint _emptyVao = 0;
  uint64_t _epoch = 0;
};

}  // namespace engine

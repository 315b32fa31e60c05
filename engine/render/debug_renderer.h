// Draws an Application's DebugDraw shapes (lines, wire boxes, wire spheres, solid boxes) in world
// space for the debug overlay: depth-tested against the scene, colours blended by their alpha.
#pragma once

#include <vector>

#include "engine/core/debug_draw.h"
#include "engine/render/gl.h"
#include "engine/render/render_view.h"

namespace engine {

class ShaderProgram;

class DebugRenderer {
 public:
  explicit DebugRenderer(ShaderProgram& program);
  ~DebugRenderer();
  DebugRenderer(const DebugRenderer&) = delete;
  DebugRenderer& operator=(const DebugRenderer&) = delete;

  // Draws into the bound framebuffer.
  void Render(const DebugDraw& shapes, const RenderView& view);

 private:
  struct Vertex {
    float position[3];
    float color[4];
  };
  void Draw(const std::vector<Vertex>& vertices, GLenum mode);

  ShaderProgram& _program;
  GLuint _vao = 0;
  GLuint _vbo = 0;
  std::vector<Vertex> _lines;
  std::vector<Vertex> _triangles;
};

}  // namespace engine

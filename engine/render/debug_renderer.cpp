/*
 * Expands debug shapes into coloured world-space vertices and draws them in two batches, triangles
 * and then lines. Render fills two vectors that are kept between calls, sets the blending and
 * depth state, and hands each vector to Draw, which uploads it into the one vertex buffer both
 * share. An OpenGL context must be current from construction to destruction.
 */
#include "engine/render/debug_renderer.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "engine/render/shader_program.h"

namespace engine {

namespace {

constexpr int kCircleSegments = 32;

// Corner i of a box: bit 0 picks x, bit 1 y, bit 2 z.
Vector3 Corner(const DebugDraw::Box& b, int i) {
  // For example, i = 5 is binary 101, which gives +x, -y, +z. The edge and face tables in Render
  // rely on this numbering.
  Vector3 h = b.size * 0.5f;
  return b.center + Vector3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
}

}  // namespace

DebugRenderer::DebugRenderer(ShaderProgram& program) : _program(program) {
  glGenVertexArrays(1, &_vao);
  glGenBuffers(1, &_vbo);
  glBindVertexArray(_vao);
  // The buffer must be bound before the attribute pointers are set, as each pointer records the
  // buffer bound at that moment. Locations 0 and 1 must match the program's position and colour
  // inputs.
  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);
}

DebugRenderer::~DebugRenderer() {
  glDeleteBuffers(1, &_vbo);
  glDeleteVertexArrays(1, &_vao);
}

void DebugRenderer::Render(const DebugDraw& shapes, const RenderView& view) {
  if (shapes.empty()) return;
  // Clearing keeps the vectors' capacity, so later frames can refill them without allocating.
  _lines.clear();
  _triangles.clear();
  auto push = [](std::vector<Vertex>& out, Vector3 p, Color c) {
    out.push_back({{p.x, p.y, p.z}, {c.r, c.g, c.b, c.a}});
  };
  auto line = [&](Vector3 a, Vector3 b, Color c) {
    push(_lines, a, c);
    push(_lines, b, c);
  };
  for (const auto& l : shapes.lines()) line(l.from, l.to, l.color);
  // The two corners of an edge differ in a single bit: the first four edges run along x, the next
  // four along y, the last four along z.
  static constexpr std::array<std::array<int, 2>, 12> kEdges = {
      {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};
  // Two triangles per face, by corner index.
  static constexpr std::array<std::array<int, 6>, 6> kFaces = {{{0, 2, 3, 0, 3, 1},
                                                                {4, 5, 7, 4, 7, 6},
                                                                {0, 1, 5, 0, 5, 4},
                                                                {2, 6, 7, 2, 7, 3},
                                                                {0, 4, 6, 0, 6, 2},
                                                                {1, 3, 7, 1, 7, 5}}};
  for (const auto& box : shapes.boxes()) {
    if (box.solid) {
      for (const auto& face : kFaces)
        for (int i : face) push(_triangles, Corner(box, i), box.color);
    } else {
      for (const auto& e : kEdges) line(Corner(box, e[0]), Corner(box, e[1]), box.color);
    }
  }
  for (const auto& s : shapes.spheres()) {
    for (int axis = 0; axis < 3; ++axis) {
      auto point = [&](int k) {
        float a = 2.0f * Mathf::PI * float(k) / kCircleSegments;
        float u = std::cos(a) * s.radius, v = std::sin(a) * s.radius;
        // One circle in each of the yz, xz and xy planes.
        Vector3 offset = axis == 0 ? Vector3{0, u, v} : axis == 1 ? Vector3{u, 0, v} : Vector3{u, v, 0};
        return s.center + offset;
      };
      // Point 32 is at the full angle 2π, back at point 0, so the last segment closes the circle.
      for (int k = 0; k < kCircleSegments; ++k) line(point(k), point(k + 1), s.color);
    }
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Shapes are tested against the scene's depth but do not write their own, so a translucent box
  // does not hide shapes drawn after it. Culling is off so that box faces show from both sides,
  // whatever their winding.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that the target keeps its coverage: alpha 0.5 over an opaque
  // pixel stays 0.5 + 0.5 = 1, where the colour factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  _program.Use();
  _program.Set("uViewProj", view.projection * view.worldToCamera);
  // Triangles go first so that lines blend over the solid faces.
  Draw(_triangles, GL_TRIANGLES);
  Draw(_lines, GL_LINES);
  // Only blending and the depth function are put back; depth writes and face culling remain off on
  // return.
  glDisable(GL_BLEND);
  glDepthFunc(GL_LESS);
}

void DebugRenderer::Draw(const std::vector<Vertex>& vertices, GLenum mode) {
  if (vertices.empty()) return;
  glBindVertexArray(_vao);
  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  // Respecifying the whole store for each batch lets the lines reuse the buffer without disturbing
  // the triangles already submitted from it.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
               GL_STREAM_DRAW);
  glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
  glBindVertexArray(0);
}

}  // namespace engine

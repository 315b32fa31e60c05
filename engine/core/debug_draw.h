// Debug drawing collected per frame (lines, wire and solid cubes, spheres) and shown by the
// renderer only while the debug overlay is on. Each Application owns one; code without an
// Application at hand draws into DebugDraw::Current(), the one of the Application running on
// this thread (see DebugDrawScope). Shapes live until the next BeginFrame().
#pragma once

#include <vector>

#include "engine/core/color.h"
#include "engine/core/vector3.h"

namespace engine {

class DebugDraw {
 public:
  struct Line {
    Vector3 from;
    Vector3 to;
    Color color;
  };
  struct Box {
    Vector3 center;
    Vector3 size;
    Color color;
    bool solid;
  };
  struct Sphere {
    Vector3 center;
    float radius;
    Color color;
  };

  void BeginFrame();
  void DrawLine(Vector3 from, Vector3 to, Color color = Color::white());
  void DrawWireCube(Vector3 center, Vector3 size, Color color = Color::white());
  void DrawCube(Vector3 center, Vector3 size, Color color = Color::white());
  void DrawWireSphere(Vector3 center, float radius, Color color = Color::white());

  const std::vector<Line>& lines() const { return _lines; }
  const std::vector<Box>& boxes() const { return _boxes; }
  const std::vector<Sphere>& spheres() const { return _spheres; }
  bool empty() const { return _lines.empty() && _boxes.empty() && _spheres.empty(); }

  static DebugDraw& Current();

 private:
  std::vector<Line> _lines;
  std::vector<Box> _boxes;
  std::vector<Sphere> _spheres;
};

class DebugDrawScope {
 public:
  explicit DebugDrawScope(DebugDraw& draw);
  ~DebugDrawScope();
  DebugDrawScope(const DebugDrawScope&) = delete;
  DebugDrawScope& operator=(const DebugDrawScope&) = delete;

 private:
  DebugDraw* _previous;
};

}  // namespace engine

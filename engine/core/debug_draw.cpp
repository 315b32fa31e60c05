/*
 * Gathers shapes into per-kind lists and tracks, per thread, which collector is current.
 */
#include "engine/core/debug_draw.h"

namespace engine {

namespace {
thread_local DebugDraw* t_current = nullptr;
}

void DebugDraw::BeginFrame() {
  _lines.clear();
  _boxes.clear();
  _spheres.clear();
}

void DebugDraw::DrawLine(Vector3 from, Vector3 to, Color color) { _lines.push_back({from, to, color}); }
// Wire and solid cubes share one list, told apart by the last flag.
void DebugDraw::DrawWireCube(Vector3 center, Vector3 size, Color color) { _boxes.push_back({center, size, color, false}); }
void DebugDraw::DrawCube(Vector3 center, Vector3 size, Color color) { _boxes.push_back({center, size, color, true}); }
void DebugDraw::DrawWireSphere(Vector3 center, float radius, Color color) { _spheres.push_back({center, radius, color}); }

DebugDraw& DebugDraw::Current() {
  // Outside a scope, callers still get a valid object, one kept per thread.
  if (t_current != nullptr) return *t_current;
  static thread_local DebugDraw fallback;
  return fallback;
}

// Remembers the outer collector, so nested scopes must end in reverse order.
DebugDrawScope::DebugDrawScope(DebugDraw& draw) : _previous(t_current) { t_current = &draw; }
DebugDrawScope::~DebugDrawScope() { t_current = _previous; }

}  // namespace engine

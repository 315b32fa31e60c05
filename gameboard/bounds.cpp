#include "gameboard/bounds.h"

#include "engine/core/debug_draw.h"

namespace Korvel::TORVExamples::Gameboard {

namespace {
// Ranges are compared in 64 bits so squares near the ends of the tile range cannot overflow.
bool RangesOverlap(int64_t a, int64_t aSize, int64_t b, int64_t bSize) {
  return (a >= b && b + bSize >= a) || (b >= a && a + aSize >= b);
}
}  // namespace

bool Bounds::ContainsPoint(Vector2Int point) const {
  return _anchor.x <= point.x && static_cast<int64_t>(point.x) < static_cast<int64_t>(_anchor.x) + Size &&
         _anchor.y <= point.y && static_cast<int64_t>(point.y) < static_cast<int64_t>(_anchor.y) + Size;
}

bool Bounds::Intersects(const Bounds& other) const {
  return RangesOverlap(_anchor.x, Size, other._anchor.x, other.Size) &&
         RangesOverlap(_anchor.y, Size, other._anchor.y, other.Size);
}

int32_t Bounds::GetHashCode() const {
  uint32_t h = static_cast<uint32_t>(_anchor.x) ^ (static_cast<uint32_t>(_anchor.y) << 2);
  return static_cast<int32_t>((h * 397u) ^ static_cast<uint32_t>(Size));
}

void Bounds::DrawGizmos(float unitSize, engine::Color color) const {
  // The engine's debug lines carry their own colour, so there is no drawing colour to restore.
  engine::DebugDraw& draw = engine::DebugDraw::Current();
  float x0 = static_cast<float>(_anchor.x) * unitSize;
  float z0 = static_cast<float>(_anchor.y) * unitSize;
  float edge = static_cast<float>(Size) * unitSize;
  engine::Vector3 bottomLeft{x0, 0.0f, z0};
  engine::Vector3 bottomRight{x0 + edge, 0.0f, z0};
  engine::Vector3 topRight{x0 + edge, 0.0f, z0 + edge};
  engine::Vector3 topLeft{x0, 0.0f, z0 + edge};
  draw.DrawLine(bottomLeft, bottomRight, color);
  draw.DrawLine(bottomRight, topRight, color);
  draw.DrawLine(topRight, topLeft, color);
  draw.DrawLine(topLeft, bottomLeft, color);
}

}  // namespace Korvel::TORVExamples::Gameboard

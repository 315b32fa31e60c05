// A grid of heights standing in for the physics world in tests and benchmarks: a downward ray
// hits the cell under it at the cell's height, unless the cell is a hole (NaN), lies outside
// the grid, is above the ray's origin or beyond its length, or is on a layer the ray ignores.
// Cells are `cellSize` wide and cell (0, 0) starts at world (originX, originZ).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "gameboard/downward_ray_cast.h"

namespace Korvel::TORVExamples::Gameboard::Testing {

class HeightField {
 public:
  static constexpr float kHole = std::numeric_limits<float>::quiet_NaN();

  HeightField(int width, int depth, float cellSize, float fill = 0.0f, float originX = 0.0f, float originZ = 0.0f)
      : _width(width),
        _depth(depth),
        _cellSize(cellSize),
        _originX(originX),
        _originZ(originZ),
        _heights(static_cast<size_t>(width) * static_cast<size_t>(depth), fill) {}

  int Width() const { return _width; }
  int Depth() const { return _depth; }
  float At(int x, int z) const { return _heights[Index(x, z)]; }
  void Set(int x, int z, float height) { _heights[Index(x, z)] = height; }
  // Sets the cells x0 <= x < x1, z0 <= z < z1 (clipped to the grid).
  void Fill(int x0, int z0, int x1, int z1, float height) {
    for (int x = std::max(x0, 0); x < std::min(x1, _width); ++x) {
      for (int z = std::max(z0, 0); z < std::min(z1, _depth); ++z) Set(x, z, height);
    }
  }
  // Only rays whose mask includes one of these layers hit the field.
  void SetLayers(uint32_t layers) { _layers = layers; }
  // Rays cast so far.
  size_t RayCount() const { return _rays; }

  std::optional<float> Cast(const engine::Vector3& origin, float maxDistance, uint32_t layerMask) const {
    ++_rays;
    if ((layerMask & _layers) == 0) return std::nullopt;
    int x = static_cast<int>(std::floor((origin.x - _originX) / _cellSize));
    int z = static_cast<int>(std::floor((origin.z - _originZ) / _cellSize));
    if (x < 0 || z < 0 || x >= _width || z >= _depth) return std::nullopt;
    float h = _heights[Index(x, z)];
    if (std::isnan(h) || h > origin.y || origin.y - h > maxDistance) return std::nullopt;
    return h;
  }

  // A ray cast bound to this field; the field must outlive it.
  DownwardRayCast Caster() const {
    return [this](const engine::Vector3& origin, float maxDistance, uint32_t layerMask) {
      return Cast(origin, maxDistance, layerMask);
    };
  }

 private:
  size_t Index(int x, int z) const {
    return static_cast<size_t>(x) + static_cast<size_t>(_width) * static_cast<size_t>(z);
  }

  int _width;
  int _depth;
  float _cellSize;
  float _originX;
  float _originZ;
  std::vector<float> _heights;
  uint32_t _layers = 1;
  mutable size_t _rays = 0;
};

}  // namespace Korvel::TORVExamples::Gameboard::Testing

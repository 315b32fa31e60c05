// Reads the triangle meshes of environment files from Wavefront OBJ text: vertices (v), texture
// coordinates (vt) and faces (f, polygons split into fans; "i", "i/t", "i//n", "i/t/n" and
// negative indices). Normals, groups, smoothing and materials are ignored: the environment gives
// an object one colour or texture. Failures throw std::runtime_error "FILE:LINE: reason".
#pragma once

#include <memory>
#include <string>

#include "engine/core/mesh.h"

namespace arplatform::sim {

std::shared_ptr<engine::Mesh> ParseObj(const std::string& text, const std::string& file);
std::shared_ptr<engine::Mesh> LoadObjFile(const std::string& path);

}  // namespace arplatform::sim

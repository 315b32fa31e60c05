// A linked GLSL program of a vertex and a fragment shader, with its uniform locations looked up
// once. Compile and link failures throw GraphicsError carrying the driver's log. Owned by
// GpuResources; valid while the GraphicsContext lives.
#pragma once

#include <string>
#include <unordered_map>

#include "engine/core/color.h"
#include "engine/core/matrix4x4.h"
#include "engine/render/gl.h"

namespace engine {

class ShaderProgram {
 public:
  ShaderProgram(const std::string& name, const char* vertexSource, const char* fragmentSource);
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  void Use() const { glUseProgram(_program); }
  GLuint id() const { return _program; }
  // -1 when the program has no such active uniform (setting it is then a no-op).
  GLint Location(const char* uniform);

  void Set(const char* uniform, int value) { glUniform1i(Location(uniform), value); }
  void Set(const char* uniform, unsigned value) { glUniform1ui(Location(uniform), value); }
  void Set(const char* uniform, float value) { glUniform1f(Location(uniform), value); }
  void Set(const char* uniform, float x, float y) { glUniform2f(Location(uniform), x, y); }
  void Set(const char* uniform, Vector3 v) { glUniform3f(Location(uniform), v.x, v.y, v.z); }
  void Set(const char* uniform, Vector4 v) { glUniform4f(Location(uniform), v.x, v.y, v.z, v.w); }
  void Set(const char* uniform, Color c) { glUniform4f(Location(uniform), c.r, c.g, c.b, c.a); }
  void Set(const char* uniform, const Matrix4x4& m) { glUniformMatrix4fv(Location(uniform), 1, GL_FALSE, m.m.data()); }
  // The upper-left 3×3 of `m`.
  void Set3x3(const char* uniform, const Matrix4x4& m);

 private:
  std::string _name;
  GLuint _program = 0;
  std::unordered_map<std::string, GLint> _locations;
};

}  // namespace engine

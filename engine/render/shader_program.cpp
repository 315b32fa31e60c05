/*
 * Compiles a vertex and a fragment shader, links them into one GL program and sets its uniforms
 * through a name-to-location cache. The glUniform calls write to whichever program is current,
 * while locations come from this one, so Use() must precede Set and Set3x3.
 */
#include "engine/render/shader_program.h"

#include <vector>

#include "engine/render/graphics_context.h"

namespace engine {

namespace {

std::string InfoLog(GLuint object, bool isProgram) {
  GLint length = 0;
  if (isProgram) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  // GL's length includes the terminating NUL. With no log the buffer still holds one zero byte, so
  // the result is an empty string.
  std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
  if (isProgram) {
    glGetProgramInfoLog(object, length, nullptr, log.data());
  } else {
    glGetShaderInfoLog(object, length, nullptr, log.data());
  }
  return log.data();
}

GLuint Compile(const std::string& name, GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    // Copied out first, because the log goes away with the shader object.
    std::string log = InfoLog(shader, false);
    glDeleteShader(shader);
    throw GraphicsError("Shader '" + name + "' (" + (kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                        ") failed to compile: " + log);
  }
  return shader;
}

}  // namespace

ShaderProgram::ShaderProgram(const std::string& name, const char* vertexSource, const char* fragmentSource)
    : _name(name) {
  GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
  GLuint fs = 0;
  // A constructor that throws gets no destructor call, so each failure path here deletes the GL
  // objects made so far.
  try {
    fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
  } catch (...) {
    glDeleteShader(vs);
    throw;
  }
  _program = glCreateProgram();
  glAttachShader(_program, vs);
  glAttachShader(_program, fs);
  glLinkProgram(_program);
  // Still attached, the shaders are only flagged; GL frees them together with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(_program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string log = InfoLog(_program, true);
    glDeleteProgram(_program);
    _program = 0;
    throw GraphicsError("Shader '" + name + "' failed to link: " + log);
  }
}

ShaderProgram::~ShaderProgram() {
  if (_program != 0) glDeleteProgram(_program);
}

GLint ShaderProgram::Location(const char* uniform) {
  auto it = _locations.find(uniform);
  if (it != _locations.end()) return it->second;
  GLint location = glGetUniformLocation(_program, uniform);
  // A -1 is cached too, so an absent uniform costs one driver query.
  _locations.emplace(uniform, location);
  return location;
}

void ShaderProgram::Set3x3(const char* uniform, const Matrix4x4& m) {
  // Columns are four floats apart, so indices 3, 7 and 11 are skipped.
  float a[9] = {m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]};
  glUniformMatrix3fv(Location(uniform), 1, GL_FALSE, a);
}

}  // namespace engine

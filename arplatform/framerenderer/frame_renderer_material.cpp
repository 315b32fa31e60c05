/*
 * Draws the camera image over the full screen, optionally tinting it by depth and writing
 * real-world depth for later occlusion. Keywords pick one of four shader variants, each compiled
 * on first use and cached until ReleasePrograms. Draw gathers the named properties, falling back
 * to defaults for unset ones, binds the camera image and depth texture to units 0 and 1, and sets
 * the GL state it needs.
 */
#include "arplatform/framerenderer/frame_renderer_material.h"

#include "engine/render/gl.h"
#include "engine/render/gpu_resources.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_sources.h"

namespace arplatform {

namespace {

// Bits that combine into the program cache key: both features together give variant 3.
constexpr int kDepthDebug = 1, kDepthZWrite = 2;

// The variant's keywords are defined after the version line.
const char* const kFrameFragment = R"(
in vec2 vScreenUV;
uniform sampler2D uCameraImage;
uniform sampler2D _Depth;
uniform mat4 _DepthTransform;
uniform float _DepthScaleMin;
uniform float _DepthScaleMax;
uniform float uDebugRangeMetres;
uniform vec2 uProjectionZ;
layout(location = 0) out vec4 outColor;

vec3 Heat(float t) {  // near red, through yellow and green, to far blue
  return clamp(vec3(1.5 - abs(4.0 * t - 0.5), 1.5 - abs(4.0 * t - 2.0), 1.5 - abs(4.0 * t - 3.5)), 0.0, 1.0);
}

void main() {
  vec3 colour = texture(uCameraImage, vScreenUV).rgb;
  float metres = 0.0;
#if defined(DEPTH_DEBUG) || defined(DEPTH_ZWRITE)
  vec2 uv = (_DepthTransform * vec4(vScreenUV, 0.0, 1.0)).xy;
  if (all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)))) metres = texture(_Depth, uv).r;
  if (!(metres > 0.0)) metres = 0.0;
#endif
#ifdef DEPTH_DEBUG
  if (metres > 0.0) {
    float span = max(_DepthScaleMax - _DepthScaleMin, 1e-6);
    float t = clamp((metres / uDebugRangeMetres - _DepthScaleMin) / span, 0.0, 1.0);
    colour = mix(colour, Heat(t), 0.7);
  }
#endif
  outColor = vec4(colour, 1.0);
#ifdef DEPTH_ZWRITE
  gl_FragDepth = metres > 0.0 ? clamp((uProjectionZ.x + uProjectionZ.y / metres) * 0.5 + 0.5, 0.0, 1.0) : 1.0;
#else
  gl_FragDepth = 1.0;
#endif
}
)";

}  // namespace

// Constructor and destructor are defined here because the header just forward-declares
// ShaderProgram, and destroying the unique_ptr cache needs the complete type.
FrameRendererMaterial::FrameRendererMaterial() = default;
FrameRendererMaterial::~FrameRendererMaterial() = default;

engine::TexturePtr FrameRendererMaterial::GetTexture(const std::string& name) const {
  auto it = _textures.find(name);
  return it == _textures.end() ? nullptr : it->second;
}

engine::Matrix4x4 FrameRendererMaterial::GetMatrix(const std::string& name) const {
  auto it = _matrices.find(name);
  return it == _matrices.end() ? engine::Matrix4x4::identity() : it->second;
}

float FrameRendererMaterial::GetFloat(const std::string& name, float fallback) const {
  auto it = _floats.find(name);
  return it == _floats.end() ? fallback : it->second;
}

engine::ShaderProgram& FrameRendererMaterial::Program() {
  // Just these two keywords affect the program; others can be enabled without causing a new
  // variant.
  const int variant = (IsKeywordEnabled("DEPTH_DEBUG") ? kDepthDebug : 0) |
                      (IsKeywordEnabled("DEPTH_ZWRITE") ? kDepthZWrite : 0);
  // Indexing inserts an empty entry the first time a variant is asked for, which the check below
  // then fills.
  auto& program = _programs[variant];
  if (!program) {
    // GLSL wants the version directive ahead of other code, so the defines are placed between it
    // and the shared source.
    std::string fragment = "#version 330 core\n";
    if (variant & kDepthDebug) fragment += "#define DEPTH_DEBUG\n";
    if (variant & kDepthZWrite) fragment += "#define DEPTH_ZWRITE\n";
    fragment += kFrameFragment;
    program = std::make_unique<engine::ShaderProgram>("frame renderer " + std::to_string(variant),
                                                      engine::shaders::kFullscreenVertex, fragment.c_str());
  }
  return *program;
}

void FrameRendererMaterial::Draw(engine::GpuResources& resources, unsigned cameraImage,
                                 const engine::Matrix4x4& projection) {
  engine::ShaderProgram& program = Program();
  glEnable(GL_DEPTH_TEST);
  // The pass has to replace whatever depth is there, so each fragment passes. The test itself
  // stays enabled, because OpenGL writes no depth while it is off.
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  program.Use();
  program.Set("uNdcDepth", 1.0f);
  program.Set("uScreenToTexture", engine::Matrix4x4::identity());
  program.Set("uCameraImage", 0);
  // Sampler uniforms take texture unit numbers, which must match the units activated below.
  program.Set(ShaderPropertyBindings::DepthTexture, 1);
  program.Set(ShaderPropertyBindings::DepthTransform, GetMatrix(ShaderPropertyBindings::DepthTransform));
  program.Set(ShaderPropertyBindings::DepthScaleMin, GetFloat(ShaderPropertyBindings::DepthScaleMin, 0.0f));
  // With the default scale of 0 to 1 and a range of 5 m, a depth of 2.5 m gives t = 0.5, which
  // Heat turns into pure green.
  program.Set(ShaderPropertyBindings::DepthScaleMax, GetFloat(ShaderPropertyBindings::DepthScaleMax, 1.0f));
  program.Set("uDebugRangeMetres", debugRangeMetres);
  // The shader computes x + y / metres, the normalised device z of a projection whose w is the
  // forward distance, and then maps it from -1..1 to the 0..1 of the depth buffer.
  program.Set("uProjectionZ", projection(2, 2), projection(2, 3));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, cameraImage);
  // Stays 0 without a single-channel float texture. Texture 0 samples as zero red, which the
  // shader takes as no depth: no tint, and the far plane when depth is written.
  GLuint depth = 0;
  engine::TexturePtr depthTexture = GetTexture(ShaderPropertyBindings::DepthTexture);
  if (depthTexture && depthTexture->format() == engine::TextureFormat::RFloat)
    depth = resources.textures.Get(*depthTexture, resources.epoch());
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, depth);
  resources.DrawFullscreen();
  // Unbinds both units and leaves unit 0 active.
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The depth comparison is set back to GL_LESS so virtual objects are tested against the depths
  // just written. Depth writes stay on and blending stays off for whatever draws next.
  glDepthFunc(GL_LESS);
}

// Keywords and properties survive, so a later Draw compiles its variant again and carries on.
void FrameRendererMaterial::ReleasePrograms() { _programs.clear(); }

}  // namespace arplatform

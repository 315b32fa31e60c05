// FrameRendererMaterial: the material of a custom frame renderer's full-screen pass. It holds
// the enabled shader keywords and the properties providers set by name (textures, 4×4 matrices,
// numbers), and draws the pass with the program variant compiled for its keywords.
//
// The program draws the camera image and knows two keywords:
//   DEPTH_DEBUG   the depth texture drawn over the camera image as a colour map (near red, far
//                 blue) of depth / debugRangeMetres mapped from [_DepthScaleMin, _DepthScaleMax]
//   DEPTH_ZWRITE  the depth texture's metres written into the depth buffer, so virtual objects
//                 behind real surfaces fail the depth test; without it the pass leaves the far
//                 plane and virtual objects are drawn over the camera image
// The depth texture (ShaderPropertyBindings::DepthTexture, single-channel float metres along the
// camera's forward axis) is sampled at DepthTransform × (screen u, v, 0, 1); points outside it or
// with no depth count as far away.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/core/matrix4x4.h"
#include "engine/render/texture.h"

namespace engine {
class GpuResources;
class ShaderProgram;
}  // namespace engine

namespace arplatform {

// The names under which the frame renderer's program takes the depth feature's inputs.
namespace ShaderPropertyBindings {
inline constexpr const char* DepthTexture = "_Depth";
inline constexpr const char* DepthTransform = "_DepthTransform";
inline constexpr const char* DepthScaleMin = "_DepthScaleMin";
inline constexpr const char* DepthScaleMax = "_DepthScaleMax";
}  // namespace ShaderPropertyBindings

class FrameRendererMaterial {
 public:
  FrameRendererMaterial();
  ~FrameRendererMaterial();
  FrameRendererMaterial(const FrameRendererMaterial&) = delete;
  FrameRendererMaterial& operator=(const FrameRendererMaterial&) = delete;

  void EnableKeyword(const std::string& keyword) { _keywords.insert(keyword); }
  void DisableKeyword(const std::string& keyword) { _keywords.erase(keyword); }
  bool IsKeywordEnabled(const std::string& keyword) const { return _keywords.count(keyword) != 0; }
  const std::set<std::string>& enabledKeywords() const { return _keywords; }

  void SetTexture(const std::string& name, engine::TexturePtr texture) { _textures[name] = std::move(texture); }
  void SetMatrix(const std::string& name, const engine::Matrix4x4& value) { _matrices[name] = value; }
  void SetFloat(const std::string& name, float value) { _floats[name] = value; }
  engine::TexturePtr GetTexture(const std::string& name) const;
  engine::Matrix4x4 GetMatrix(const std::string& name) const;  // identity when unset
  float GetFloat(const std::string& name, float fallback = 0.0f) const;

  // Metres that the debug colour map spans before its scale.
  float debugRangeMetres = 5.0f;

  // Draws the full-screen pass into the bound framebuffer: `cameraImage` is a GL texture covering
  // the screen; `projection` is the main camera's (for depth writes). Needs a current context.
  void Draw(engine::GpuResources& resources, unsigned cameraImage, const engine::Matrix4x4& projection);
  // Drops the compiled programs (before the graphics context goes).
  void ReleasePrograms();

 private:
  engine::ShaderProgram& Program();

  std::set<std::string> _keywords;
  std::map<std::string, engine::TexturePtr> _textures;
  std::map<std::string, engine::Matrix4x4> _matrices;
  std::map<std::string, float> _floats;
  std::map<int, std::unique_ptr<engine::ShaderProgram>> _programs;  // by variant bits
};

}  // namespace arplatform

// Draws Dear ImGui draw data with OpenGL 3.3 (the project's own thin backend, so every device's
// ImGui context, the window's status line and headless screenshots share one code path).
//
// Texture ids in the draw data are either a font atlas's id, which Render sets on the atlas it
// is given when the atlas has none yet, after uploading its pixels (again when its size changes;
// clear TexID after rebuilding an atlas), or a `const engine::Texture2D*` made with
// ToImTextureID, alive until the draw data is drawn (a UI layer may also give its atlas such a
// texture of its own, which is then used as is). A null id is the atlas (draw data built
// before the atlas got its id), or untextured white when no atlas is given.
// Draw-data coordinates (pixels, origin top-left) from DisplayPos over DisplaySize fill the
// bound framebuffer, whatever its pixel size. Glyphs are rasterised at their pixel size, so the
// atlas is sampled nearest when drawn one to one (as sharp as bilinear, and much cheaper on a
// software renderer) and bilinear when scaled.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <map>
#include <memory>

#include "engine/render/gl.h"
#include "engine/render/texture.h"

namespace engine {

class GpuTextureCache;
class ShaderProgram;

inline ImTextureID ToImTextureID(const Texture2D* texture) {
  return reinterpret_cast<ImTextureID>(const_cast<Texture2D*>(texture));
}

class ImGuiRenderer {
 public:
  ImGuiRenderer(ShaderProgram& program, GpuTextureCache& textures);
  ~ImGuiRenderer();
  ImGuiRenderer(const ImGuiRenderer&) = delete;
  ImGuiRenderer& operator=(const ImGuiRenderer&) = delete;

  // Draws into an area of framebufferWidth × framebufferHeight pixels of the bound framebuffer,
  // starting at pixel (originX, originY) from its bottom-left; nothing is drawn outside it.
  // `atlas` is the font atlas of the context that produced the data (may be nullptr when it uses
  // no text).
  void Render(const ImDrawData* data, ImFontAtlas* atlas, int framebufferWidth, int framebufferHeight, uint64_t epoch,
              int originX = 0, int originY = 0);

 private:
  struct FontTexture {
    GLuint id = 0;
    int width = 0;
    int height = 0;
    GLint filter = 0;  // the sampling set on the texture
  };
  void UploadAtlas(ImFontAtlas& atlas);
  GLuint Resolve(ImTextureID id, uint64_t epoch);

  ShaderProgram& _program;
  GpuTextureCache& _textures;
  GLuint _vao = 0;
  GLuint _vbo = 0;
  GLuint _ibo = 0;
  GLuint _white = 0;
  GLuint _atlas = 0;  // the atlas of the draw data being rendered
  std::map<const ImFontAtlas*, std::unique_ptr<FontTexture>> _fonts;
};

}  // namespace engine

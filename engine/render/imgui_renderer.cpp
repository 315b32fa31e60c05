/*
 * Draws ImGui draw lists with one shader program, one vertex array and two stream buffers that are
 * refilled for each list. Render first brings the font atlas up to date through UploadAtlas, then
 * sets blend, scissor and projection state, and walks the commands, turning each texture id into a
 * GL texture with Resolve. _fonts ties an atlas to its GL texture, and _atlas holds the texture
 * that null ids stand for during the current Render. All methods, the constructor and destructor
 * included, need the GL context to be current.
 */
#include "engine/render/imgui_renderer.h"

#include <algorithm>
#include <cstddef>

#include "engine/render/gpu_texture_cache.h"
#include "engine/render/shader_program.h"

namespace engine {

ImGuiRenderer::ImGuiRenderer(ShaderProgram& program, GpuTextureCache& textures)
    : _program(program), _textures(textures) {
  glGenVertexArrays(1, &_vao);
  glGenBuffers(1, &_vbo);
  glGenBuffers(1, &_ibo);
  glBindVertexArray(_vao);
  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  // The element buffer binding is stored in the vertex array, so binding _vao in Render brings
  // _ibo back. The GL_ARRAY_BUFFER binding is not, which is why Render binds _vbo itself.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
  const auto stride = static_cast<GLsizei>(sizeof(ImDrawVert));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  // GL_TRUE normalises the four colour bytes, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);

  // One white texel leaves the vertex colour unchanged when multiplied by it, so untextured
  // drawing needs no second shader.
  const uint32_t white = 0xFFFFFFFFu;
  glGenTextures(1, &_white);
  glBindTexture(GL_TEXTURE_2D, _white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
  GpuTextureCache::SetSampling(FilterMode::Point, TextureWrapMode::Clamp);
}

ImGuiRenderer::~ImGuiRenderer() {
  for (auto& [atlas, font] : _fonts)
    if (font->id != 0) glDeleteTextures(1, &font->id);
  glDeleteTextures(1, &_white);
  glDeleteBuffers(1, &_ibo);
  glDeleteBuffers(1, &_vbo);
  glDeleteVertexArrays(1, &_vao);
}

// Makes sure the atlas has a GL texture and a TexID. The id is the address of the FontTexture
// entry, not the GL name, so the texture can be looked up again by comparing pointers.
void ImGuiRenderer::UploadAtlas(ImFontAtlas& atlas) {
  // An atlas whose owner gave it a texture of its own (a Texture2D) is left to that texture.
  if (atlas.TexID != nullptr && std::none_of(_fonts.begin(), _fonts.end(), [&](const auto& f) {
        return reinterpret_cast<ImTextureID>(f.second.get()) == atlas.TexID;
      }))
    return;
  auto& slot = _fonts[&atlas];
  // Held by pointer, so the address used as the texture id stays valid for as long as the entry
  // exists.
  if (!slot) slot = std::make_unique<FontTexture>();
  FontTexture& font = *slot;
  if (font.id != 0 && atlas.TexID == reinterpret_cast<ImTextureID>(&font) && atlas.TexWidth == font.width &&
      atlas.TexHeight == font.height)
    return;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  if (font.id == 0) glGenTextures(1, &font.id);
  glBindTexture(GL_TEXTURE_2D, font.id);
  // Unpack settings are context-wide. The atlas rows are tightly packed, and a row length left by
  // another upload would skew the glyphs.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // Only level 0 is supplied; limiting the mip range to it keeps the texture complete under any
  // minifying filter.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  GpuTextureCache::SetSampling(FilterMode::Bilinear, TextureWrapMode::Clamp);
  // Must mirror the sampling just set, because Render compares against it to decide whether the
  // filter needs changing.
  font.filter = GL_LINEAR;
  font.width = width;
  font.height = height;
  atlas.SetTexID(reinterpret_cast<ImTextureID>(&font));
}

// Font entries are compared before the cast: an id that matches none of them is taken to be a
// Texture2D, and a FontTexture read that way would be undefined behaviour. White stands in
// wherever no GL texture is available.
GLuint ImGuiRenderer::Resolve(ImTextureID id, uint64_t epoch) {
  // Draw data made before the atlas had its id carries null for the atlas.
  if (id == nullptr) return _atlas != 0 ? _atlas : _white;
  for (const auto& [atlas, font] : _fonts)
    if (reinterpret_cast<ImTextureID>(font.get()) == id) return font->id != 0 ? font->id : _white;
  GLuint t = _textures.Get(*static_cast<const Texture2D*>(id), epoch);
  return t != 0 ? t : _white;
}

void ImGuiRenderer::Render(const ImDrawData* data, ImFontAtlas* atlas, int framebufferWidth, int framebufferHeight,
                           uint64_t epoch, int originX, int originY) {
  if (data == nullptr || !data->Valid || data->CmdListsCount == 0) return;
  if (data->DisplaySize.x <= 0.0f || data->DisplaySize.y <= 0.0f || framebufferWidth <= 0 || framebufferHeight <= 0)
    return;
  // Framebuffer pixels per draw-data unit: a 1600 pixel wide framebuffer over a DisplaySize of 800
  // gives 2, and clip rectangles are scaled by it.
  const float sx = static_cast<float>(framebufferWidth) / data->DisplaySize.x;
  const float sy = static_cast<float>(framebufferHeight) / data->DisplaySize.y;
  // Cleared first, so null ids cannot pick up the atlas of an earlier call.
  _atlas = 0;
  if (atlas != nullptr) {
    UploadAtlas(*atlas);
    // An atlas that carries a texture of its own has a TexID that points elsewhere, so _atlas
    // stays 0 for it.
    if (auto it = _fonts.find(atlas);
        it != _fonts.end() && atlas->TexID == reinterpret_cast<ImTextureID>(it->second.get())) {
      FontTexture& font = *it->second;
      _atlas = font.id;
      const GLint filter = sx == 1.0f && sy == 1.0f ? GL_NEAREST : GL_LINEAR;
      if (font.filter != filter) {
        glBindTexture(GL_TEXTURE_2D, font.id);
        GpuTextureCache::SetSampling(filter == GL_NEAREST ? FilterMode::Point : FilterMode::Bilinear,
                                     TextureWrapMode::Clamp);
        font.filter = filter;
      }
    }
  }

  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha uses GL_ONE for the source, so coverage is not multiplied by itself: 0.5 drawn over an
  // empty target leaves 0.5, not 0.25.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_SCISSOR_TEST);
  glViewport(originX, originY, framebufferWidth, framebufferHeight);

  const float l = data->DisplayPos.x, r = data->DisplayPos.x + data->DisplaySize.x;
  const float t = data->DisplayPos.y, b = data->DisplayPos.y + data->DisplaySize.y;
  // Maps l to -1, r to 1, t to 1 and b to -1, which turns y upwards. With l = 0 and r = 800, x =
  // 800 gives 2 - 1 = 1; with t = 0 and b = 600, y = 600 gives -2 + 1 = -1.
  Matrix4x4 projection = Matrix4x4::identity();
  projection(0, 0) = 2.0f / (r - l);
  projection(1, 1) = 2.0f / (t - b);
  projection(2, 2) = -1.0f;
  projection(0, 3) = (r + l) / (l - r);
  projection(1, 3) = (t + b) / (b - t);
  _program.Use();
  _program.Set("uProjection", projection);
  _program.Set("uTexture", 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(_vao);

  constexpr GLenum indexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                 list->VtxBuffer.Data, GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx),
                 list->IdxBuffer.Data, GL_STREAM_DRAW);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback != nullptr) {
        // The reset marker asks a backend to restore its state; ours is set per command anyway.
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
        continue;
      }
      // Clipped to the area too: beside it may be another picture in the same framebuffer.
      const float fw = static_cast<float>(framebufferWidth), fh = static_cast<float>(framebufferHeight);
      const float x0 = std::max(0.0f, (cmd.ClipRect.x - l) * sx), y0 = std::max(0.0f, (cmd.ClipRect.y - t) * sy);
      const float x1 = std::min(fw, (cmd.ClipRect.z - l) * sx), y1 = std::min(fh, (cmd.ClipRect.w - t) * sy);
      // An empty or inverted rectangle must stop here, as glScissor raises an error for a negative
      // width or height.
      if (x1 <= x0 || y1 <= y0 || cmd.ElemCount == 0) continue;
      // Scissor rows count from the bottom while clip rectangles count from the top: with fh = 600
      // and y1 = 150 the box starts at row 450 of the area.
      glScissor(originX + static_cast<GLint>(x0), originY + static_cast<GLint>(fh - y1),
                static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
      glBindTexture(GL_TEXTURE_2D, Resolve(cmd.TextureId, epoch));
      // IdxOffset counts indices and is turned into bytes. VtxOffset is added to every index, so
      // 16-bit indices can address lists of more than 65536 vertices.
      glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), indexType,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx)),
                               static_cast<GLint>(cmd.VtxOffset));
    }
  }
  glBindVertexArray(0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
}

}  // namespace engine

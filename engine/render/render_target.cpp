/*
 * Keeps an offscreen framebuffer made of a color texture, a float depth texture and, on request,
 * an integer id texture, and copies each back to the CPU. Creation, resizing and destruction share
 * one create/release pair, so the texture names change whenever the size does. Drawing code calls
 * Bind first; the read methods then return what was drawn, bottom row first. Every GL call here
 * needs the owning context current.
 */
#include "engine/render/render_target.h"

#include <string>

#include "engine/render/graphics_context.h"

namespace engine {

namespace {
constexpr int kMaxSize = 8192;

void CheckSize(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize)
    throw GraphicsError("Render target size " + std::to_string(width) + "x" + std::to_string(height) +
                        " is outside 1x1 to " + std::to_string(kMaxSize) + "x" + std::to_string(kMaxSize));
}

// Allocates level 0 without data, so the texels are undefined until something clears or draws
// them. The new texture stays bound to GL_TEXTURE_2D.
GLuint MakeTexture(GLint internalFormat, GLenum format, GLenum type, int w, int h, GLint filter) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return t;
}
}  // namespace

RenderTarget::RenderTarget(GraphicsContext& context, const RenderTargetDesc& desc)
    : _desc(desc), _contextAlive(context.aliveToken()) {
  CheckSize(desc.width, desc.height);
  Create();
}

RenderTarget::~RenderTarget() {
  // Once the context is gone its GL names are gone too, and deleting them could hit another
  // context's objects.
  if (!_contextAlive.expired()) Release();
}

void RenderTarget::Create() {
  const int w = _desc.width, h = _desc.height;
  _color = MakeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, w, h, GL_LINEAR);
  _depth = MakeTexture(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, w, h, GL_NEAREST);
  // Integer textures can't be filtered linearly; with GL_LINEAR this one would be incomplete.
  if (_desc.objectIds) _ids = MakeTexture(GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, w, h, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &_fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _color, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _depth, 0);
  if (_ids != 0) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, _ids, 0);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    // When the constructor is the caller, a throw means the destructor never runs, so the GL
    // objects must be freed here.
    Release();
    throw GraphicsError("The OpenGL driver rejected a " + std::to_string(w) + "x" + std::to_string(h) +
                        " render target (status 0x" + std::to_string(status) + ")");
  }
}

void RenderTarget::Release() {
  if (_fbo != 0) glDeleteFramebuffers(1, &_fbo);
  for (GLuint* t : {&_color, &_depth, &_ids})
    if (*t != 0) glDeleteTextures(1, t);
  // Zeroed names make a second call harmless, and a zero _ids also tells the other methods that
  // there is no id attachment.
  _fbo = _color = _depth = _ids = 0;
}

void RenderTarget::Resize(int width, int height) {
  if (width == _desc.width && height == _desc.height) return;
  // Checked before Release, so a rejected size leaves the current target and its contents intact.
  CheckSize(width, height);
  Release();
  _desc.width = width;
  _desc.height = height;
  Create();
}

void RenderTarget::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  glViewport(0, 0, _desc.width, _desc.height);
  const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  // A new framebuffer draws to attachment 0 only; without the second entry, shader ids would be
  // dropped.
  glDrawBuffers(_ids != 0 ? 2 : 1, buffers);
}

Texture2D RenderTarget::ReadColor() const {
  Texture2D out(_desc.width, _desc.height, TextureFormat::RGBA8);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _fbo);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, _desc.width, _desc.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba().data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  out.Apply();
  return out;
}

Texture2D RenderTarget::ReadDepth() const {
  Texture2D out(_desc.width, _desc.height, TextureFormat::RFloat);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, _desc.width, _desc.height, GL_DEPTH_COMPONENT, GL_FLOAT, out.values().data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Window depth d → ndc z → view z, for a projection whose clip w is view z.
  const float p22 = _lastProjection(2, 2), p23 = _lastProjection(2, 3);
  for (float& d : out.values()) {
    // Depth at the far plane counts as nothing drawn and is returned as 0.
    if (d >= 1.0f) {
      d = 0.0f;
      continue;
    }
    // Inverts ndc = p22 + p23 / z. With p22 = 2 and p23 = -3 (near 1, far 3), d = 0.5 gives ndc 0
    // and z = -3 / -2 = 1.5.
    float ndc = 2.0f * d - 1.0f;
    float denominator = ndc - p22;
    d = denominator != 0.0f ? p23 / denominator : 0.0f;
  }
  out.Apply();
  return out;
}

std::vector<uint32_t> RenderTarget::ReadObjectIds() const {
  if (_ids == 0) return {};
  std::vector<uint32_t> out(static_cast<size_t>(_desc.width) * static_cast<size_t>(_desc.height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _fbo);
  glReadBuffer(GL_COLOR_ATTACHMENT1);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, _desc.width, _desc.height, GL_RED_INTEGER, GL_UNSIGNED_INT, out.data());
  // The read buffer is stored per framebuffer, so it goes back to the color attachment for later
  // reads.
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return out;
}

}  // namespace engine

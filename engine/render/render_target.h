// An offscreen framebuffer: colour (RGBA8), depth (32-bit float) and optionally an object-id
// attachment (32-bit unsigned), read back at the target's own resolution. Device screens and the
// simulated sensors render into these.
//
// Read-backs are bottom row first, like Texture2D, so pixel (x, y) has its origin at the bottom-left
// corner as screen points do. Depth comes back in metres along the camera's forward axis, using the
// projection of the last pass rendered into the target; pixels where nothing was drawn read 0.
// Ids read 0 where nothing was drawn.
//
// Lifetime: made through RenderSystem::CreateRenderTarget (or directly with a live
// GraphicsContext); GL objects are released on destruction while the context lives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/matrix4x4.h"
#include "engine/render/gl.h"
#include "engine/render/texture.h"

namespace engine {

class GraphicsContext;

struct RenderTargetDesc {
  int width = 256;
  int height = 256;
  bool objectIds = false;
};

class RenderTarget {
 public:
  // Throws GraphicsError for a size outside 1..8192 or a framebuffer the driver rejects.
  RenderTarget(GraphicsContext& context, const RenderTargetDesc& desc);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int width() const { return _desc.width; }
  int height() const { return _desc.height; }
  bool hasObjectIds() const { return _desc.objectIds; }
  // Changes the size, discarding the contents; no-op for the current size.
  void Resize(int width, int height);

  Texture2D ReadColor() const;
  // RFloat texture of metres (see the file comment).
  Texture2D ReadDepth() const;
  // width × height ids, bottom row first; empty without an id attachment.
  std::vector<uint32_t> ReadObjectIds() const;

  // For passes: binds the framebuffer with its viewport and draw buffers.
  void Bind() const;
  GLuint framebuffer() const { return _fbo; }
  GLuint colorTexture() const { return _color; }
  GLuint depthTexture() const { return _depth; }
  // Remembered by passes so that depth read-backs can be turned into metres.
  void SetLastProjection(const Matrix4x4& projection) { _lastProjection = projection; }

 private:
  void Create();
  void Release();

  RenderTargetDesc _desc;
  std::weak_ptr<void> _contextAlive;
  GLuint _fbo = 0;
  GLuint _color = 0;
  GLuint _depth = 0;
  GLuint _ids = 0;
  Matrix4x4 _lastProjection = Matrix4x4::identity();
};

}  // namespace engine

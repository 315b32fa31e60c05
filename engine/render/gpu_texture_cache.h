// GPU copies of Texture2D pixels, shared by every device of the process. A texture is uploaded
// on first use and again whenever its version changes (versions are unique per process, so an
// address reused by a new texture is re-uploaded too); filter and wrap settings follow the
// texture's fields at each use. RGBA8 becomes GL_RGBA8, RFloat becomes GL_R32F read as (v, v, v, 1).
// Entries unused for a long time are released; only textures in use are ever read.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/render/gl.h"
#include "engine/render/texture.h"

namespace engine {

class GpuTextureCache {
 public:
  GpuTextureCache() = default;
  ~GpuTextureCache();
  GpuTextureCache(const GpuTextureCache&) = delete;
  GpuTextureCache& operator=(const GpuTextureCache&) = delete;

  // The GL texture name for `texture`, uploaded if needed; 0 for an empty texture.
  GLuint Get(const Texture2D& texture, uint64_t epoch);
  void Evict(uint64_t epoch, uint64_t maxIdleEpochs);
  size_t size() const { return _entries.size(); }

  // Sets the filter and wrap of the bound GL_TEXTURE_2D.
  static void SetSampling(FilterMode filter, TextureWrapMode wrap);

 private:
  struct Entry {
    GLuint id = 0;
    uint64_t version = 0;
    int width = 0;
    int height = 0;
    TextureFormat format = TextureFormat::RGBA8;
    FilterMode filter = FilterMode::Bilinear;
    TextureWrapMode wrap = TextureWrapMode::Clamp;
    uint64_t lastUsed = 0;
  };
  std::unordered_map<const Texture2D*, Entry> _entries;
};

}  // namespace engine

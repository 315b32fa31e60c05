/*
 * Keeps one GL texture per Texture2D address and brings it up to date when it is asked for. Get
 * either returns the existing name, at most adjusting its sampling, or uploads the pixels and
 * records what it uploaded for the next comparison. Evict goes by the epochs that Get stamps. An
 * upload or sampling change leaves the texture bound to GL_TEXTURE_2D on the active unit.
 */
#include "engine/render/gpu_texture_cache.h"

#include <cstddef>

namespace engine {

GpuTextureCache::~GpuTextureCache() {
  for (auto& [key, entry] : _entries)
    if (entry.id != 0) glDeleteTextures(1, &entry.id);
}

void GpuTextureCache::SetSampling(FilterMode filter, TextureWrapMode wrap) {
  GLint f = filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
  GLint w = wrap == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  // Only minification can use mipmap levels; magnification accepts just nearest or linear, so
  // Mipmapped falls back to linear there.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter == FilterMode::Mipmapped ? GL_LINEAR_MIPMAP_NEAREST : f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
}

GLuint GpuTextureCache::Get(const Texture2D& texture, uint64_t epoch) {
  if (texture.width() <= 0 || texture.height() <= 0) return 0;
  const size_t pixels = static_cast<size_t>(texture.width()) * static_cast<size_t>(texture.height());
  // RGBA8 holds four bytes per pixel and the other format one float: a 2 x 2 texture needs 16
  // bytes or 4 values. A wrong size would make GL read past the storage.
  const bool complete = texture.format() == TextureFormat::RGBA8 ? texture.rgba().size() == pixels * 4
                                                                 : texture.values().size() == pixels;
  if (!complete) return 0;  // storage edited to a size that does not match the texture
  Entry& e = _entries[&texture];
  e.lastUsed = epoch;
  // A new entry has width and height 0, so it counts as resized and its first upload allocates
  // storage with glTexImage2D. Later uploads of the same size and format overwrite that storage.
  const bool resized = e.width != texture.width() || e.height != texture.height() || e.format != texture.format();
  // Switching to or from mipmaps needs the levels made or dropped: upload again.
  const bool mipsChanged = (e.filter == FilterMode::Mipmapped) != (texture.filterMode == FilterMode::Mipmapped);
  if (e.id != 0 && e.version == texture.version() && !resized && !mipsChanged) {
    if (e.filter != texture.filterMode || e.wrap != texture.wrapMode) {
      glBindTexture(GL_TEXTURE_2D, e.id);
      SetSampling(texture.filterMode, texture.wrapMode);
      e.filter = texture.filterMode;
      e.wrap = texture.wrapMode;
    }
    return e.id;
  }
  if (e.id == 0) glGenTextures(1, &e.id);
  glBindTexture(GL_TEXTURE_2D, e.id);
  // Unpack settings belong to the context, not the texture, so they are set here to read rows as
  // tightly packed whatever an earlier upload left behind.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (texture.format() == TextureFormat::RGBA8) {
    if (resized) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   texture.rgba().data());
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width(), texture.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                      texture.rgba().data());
    }
    // Restores the plain channel order, since the same texture name may have held single-channel
    // data before.
    const GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  } else {
    if (resized) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, texture.width(), texture.height(), 0, GL_RED, GL_FLOAT,
                   texture.values().data());
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width(), texture.height(), GL_RED, GL_FLOAT,
                      texture.values().data());
    }
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  }
  if (texture.filterMode == FilterMode::Mipmapped) {
    // Must come before the levels are generated: an earlier upload without mipmaps limited the
    // texture to level 0, and generation stops at this limit.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    glGenerateMipmap(GL_TEXTURE_2D);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  SetSampling(texture.filterMode, texture.wrapMode);
  e.version = texture.version();
  e.width = texture.width();
  e.height = texture.height();
  e.format = texture.format();
  e.filter = texture.filterMode;
  e.wrap = texture.wrapMode;
  return e.id;
}

void GpuTextureCache::Evict(uint64_t epoch, uint64_t maxIdleEpochs) {
  for (auto it = _entries.begin(); it != _entries.end();) {
    // An entry idle for exactly maxIdleEpochs stays. The subtraction is unsigned, so epoch must
    // not be lower than any stamp. The key is never dereferenced, so its texture may already be
    // gone.
    if (epoch - it->second.lastUsed > maxIdleEpochs) {
      if (it->second.id != 0) glDeleteTextures(1, &it->second.id);
      it = _entries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace engine

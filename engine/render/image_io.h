// Image files: PNG writing (screenshots) and PNG / JPEG reading (posters, reference images),
// between files or bytes and Texture2D (rows bottom to top; files store them top to bottom).
// Failures throw std::runtime_error naming the file and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/texture.h"

namespace engine {

// RGBA8 as is; RFloat as grey, clamped to [0, 1].
std::vector<uint8_t> EncodePng(const Texture2D& image);
void WritePng(const std::string& path, const Texture2D& image);
// Decodes PNG or JPEG into an RGBA8 texture named `name`.
TexturePtr DecodeImage(const uint8_t* bytes, size_t size, const std::string& name);
TexturePtr LoadImageFile(const std::string& path);

}  // namespace engine

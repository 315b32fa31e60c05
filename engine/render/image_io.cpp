#include "engine/render/image_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// The stb implementations live here, file-local, so they never clash with another copy. stb
// reads PNG only: JPEG goes to the JPEG reader, as every JPEG in the program does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
// A side longer than this is refused before any pixel memory is taken (a header can claim
// anything; 16384 × 16384 RGBA is already 1 GiB).
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "engine/render/jpeg_reader.h"

namespace engine {

namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> EncodePng(const Texture2D& image) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) throw std::runtime_error("Cannot encode an empty image as PNG");
  std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = &rows[static_cast<size_t>(h - 1 - y) * w * 4];
    if (image.format() == TextureFormat::RGBA8 && image.rgba().size() == rows.size()) {
      std::memcpy(row, &image.rgba()[static_cast<size_t>(y) * w * 4], static_cast<size_t>(w) * 4);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      Color c = image.GetPixel(x, y);
      auto q = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
      row[x * 4 + 0] = q(c.r);
      row[x * 4 + 1] = q(c.g);
      row[x * 4 + 2] = q(c.b);
      row[x * 4 + 3] = q(c.a);
    }
  }
  std::vector<uint8_t> png;
  if (stbi_write_png_to_func(AppendBytes, &png, w, h, 4, rows.data(), w * 4) == 0 || png.empty())
    throw std::runtime_error("PNG encoding failed for a " + std::to_string(w) + "x" + std::to_string(h) + " image");
  return png;
}

void WritePng(const std::string& path, const Texture2D& image) {
  std::vector<uint8_t> png = EncodePng(image);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw std::runtime_error("Cannot write PNG '" + path + "': it is a folder");
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("Cannot write PNG '" + path + "': " + std::strerror(errno));
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  file.close();
  if (!file) throw std::runtime_error("Cannot write PNG '" + path + "': the write failed (disk full?)");
}

TexturePtr DecodeImage(const uint8_t* bytes, size_t size, const std::string& name) {
  if (bytes == nullptr || size == 0) throw std::runtime_error("Cannot read image '" + name + "': no data");
  if (size > static_cast<size_t>(INT32_MAX)) throw std::runtime_error("Cannot read image '" + name + "': too large");
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return DecodeJpeg(bytes, size, name);
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
  if (pixels == nullptr)
    throw std::runtime_error("Cannot read image '" + name + "': " + stbi_failure_reason() +
                             " (PNG and JPEG are supported)");
  auto texture = std::make_shared<Texture2D>(w, h, TextureFormat::RGBA8);
  texture->name = name;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::memcpy(&texture->rgba()[static_cast<size_t>(h - 1 - y) * rowBytes], pixels + static_cast<size_t>(y) * rowBytes,
                rowBytes);
  stbi_image_free(pixels);
  texture->Apply();
  return texture;
}

TexturePtr LoadImageFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw std::runtime_error("Cannot read image '" + path + "': it is a folder");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("Cannot read image '" + path + "': " + std::strerror(errno));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.empty()) throw std::runtime_error("Cannot read image '" + path + "': the file is empty");
  return DecodeImage(bytes.data(), bytes.size(), path);
}

}  // namespace engine

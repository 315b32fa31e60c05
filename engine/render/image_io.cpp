#include "engine/render/image_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// The stb implementations live here, file-local, so they never clash with another copy.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
// A side longer than this is refused before any pixel memory is taken (a header can claim
// anything; 16384 × 16384 RGBA is already 1 GiB).
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine {

namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Whether every Huffman table of a JPEG lists at most 256 codes. The stb_image release Debian
// ships writes past its tables for a larger count, so such files are refused before decoding.
// Walks the markers as the decoder does; a byte beyond the end reads as 0, as it does there.
bool JpegHuffmanTablesFit(const uint8_t* bytes, size_t size) {
  auto at = [&](size_t i) -> unsigned { return i < size ? bytes[i] : 0u; };
  // The decoder takes a file for a JPEG when it opens with 0xFF, any fill bytes, then 0xD8.
  size_t start = 0;
  while (start < size && bytes[start] == 0xFF) ++start;
  if (start == 0 || start >= size || bytes[start] != 0xD8) return true;
  for (size_t i = start + 1; i + 1 < size;) {
    const unsigned marker = bytes[i + 1];
    if (bytes[i] != 0xFF || marker == 0xFF) {
      ++i;  // entropy-coded data, or fill bytes before a marker
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;  // a stuffed byte or a marker without a length
      continue;
    }
    const size_t length = at(i + 2) << 8 | at(i + 3);
    if (marker == 0xC4) {
      const size_t end = i + 2 + length;
      for (size_t table = i + 4; table < end;) {
        size_t codes = 0;
        for (size_t k = 1; k <= 16; ++k) codes += at(table + k);
        if (codes > 256) return false;
        table += 17 + codes;
      }
    }
    i += 2 + std::max<size_t>(length, 2);
  }
  return true;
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
  if (!JpegHuffmanTablesFit(bytes, size))
    throw std::runtime_error("Cannot read image '" + name +
                             "': corrupt JPEG (a Huffman table lists more than 256 codes)");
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

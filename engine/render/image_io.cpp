#include "engine/render/image_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <libdeflate.h>
#include <zlib.h>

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
#pragma GCC diagnostic pop

#include "engine/render/jpeg_reader.h"

namespace engine {

std::vector<uint8_t> EncodePng(const Texture2D& image) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) throw std::runtime_error("Cannot encode an empty image as PNG");
  const size_t stride = static_cast<size_t>(w) * 4;
  // Rows top to bottom, each after its filter byte: "up" (the difference to the row above),
  // which suits rendered pictures and costs one subtraction a byte; the first row unfiltered.
  std::vector<uint8_t> filtered(static_cast<size_t>(h) * (stride + 1));
  std::vector<uint8_t> row(stride), above(stride);
  for (int y = 0; y < h; ++y) {
    const int source = h - 1 - y;
    if (image.format() == TextureFormat::RGBA8 && image.rgba().size() == stride * static_cast<size_t>(h)) {
      std::memcpy(row.data(), &image.rgba()[static_cast<size_t>(source) * stride], stride);
    } else {
      for (int x = 0; x < w; ++x) {
        Color c = image.GetPixel(x, source);
        auto q = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        row[x * 4 + 0] = q(c.r);
        row[x * 4 + 1] = q(c.g);
        row[x * 4 + 2] = q(c.b);
        row[x * 4 + 3] = q(c.a);
      }
    }
    uint8_t* out = &filtered[static_cast<size_t>(y) * (stride + 1)];
    out[0] = y == 0 ? 0 : 2;
    for (size_t i = 0; i < stride; ++i) out[1 + i] = static_cast<uint8_t>(row[i] - (y == 0 ? 0 : above[i]));
    std::swap(row, above);
  }
  // The fastest level of libdeflate: screenshots are written on the frame's thread, and after the
  // "up" filter a rendered picture packs well even without a thorough match search.
  std::vector<uint8_t> packed;
  {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    if (compressor == nullptr) throw std::runtime_error("PNG encoding failed: out of memory");
    packed.resize(libdeflate_zlib_compress_bound(compressor, filtered.size()));
    const size_t size =
        libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), packed.data(), packed.size());
    libdeflate_free_compressor(compressor);
    if (size == 0)
      throw std::runtime_error("PNG encoding failed for a " + std::to_string(w) + "x" + std::to_string(h) + " image");
    packed.resize(size);
  }

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto u32 = [&png](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
  };
  auto chunk = [&](const char* type, const uint8_t* data, size_t size) {
    u32(static_cast<uint32_t>(size));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    if (size > 0) png.insert(png.end(), data, data + size);
    u32(static_cast<uint32_t>(crc32(0, &png[start], static_cast<uInt>(png.size() - start))));
  };
  uint8_t header[13] = {};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(static_cast<uint32_t>(w) >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(h) >> (24 - 8 * i));
  }
  header[8] = 8;  // bits per channel
  header[9] = 6;  // RGBA
  chunk("IHDR", header, sizeof header);
  chunk("IDAT", packed.data(), packed.size());
  chunk("IEND", nullptr, 0);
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
  // One read of the whole file where its size is known; a stream (a pipe) is read as it comes.
  std::vector<uint8_t> bytes;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), size);
    if (file.gcount() != size) throw std::runtime_error("Cannot read image '" + path + "': the read failed");
  } else {
    file.clear();
    file.seekg(0);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  if (bytes.empty()) throw std::runtime_error("Cannot read image '" + path + "': the file is empty");
  return DecodeImage(bytes.data(), bytes.size(), path);
}

}  // namespace engine

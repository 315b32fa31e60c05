#include "engine/render/image_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/render/jpeg_reader.h"

using namespace engine;

namespace {

// The process id in the name keeps test binaries running side by side apart. Repeated calls give
// the same folder, because create_directories accepts one that already exists.
std::filesystem::path TempDir() {
  auto dir = std::filesystem::temp_directory_path() / ("torv_image_io_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TEST(ImageIO, PngRoundTripKeepsPixelsAndOrientation) {
  Texture2D image(3, 2);
  image.SetPixel(0, 0, Color::red());          // bottom-left
  image.SetPixel(2, 1, Color(0, 0, 1, 0.5f));  // top-right, half transparent
  const auto path = (TempDir() / "round_trip.png").string();
  WritePng(path, image);
  TexturePtr back = LoadImageFile(path);
  ASSERT_EQ(back->width(), 3);
  ASSERT_EQ(back->height(), 2);
  EXPECT_EQ(back->rgba(), image.rgba());
  // Bytes in memory decode the same way.
  std::vector<uint8_t> png = EncodePng(image);
  EXPECT_EQ(DecodeImage(png.data(), png.size(), "memory")->rgba(), image.rgba());
  // A noisy picture: every row's filter differences wrap around in both directions.
  Texture2D noise(61, 47);
  uint32_t state = 1;
  for (uint8_t& b : noise.rgba()) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  png = EncodePng(noise);
  EXPECT_EQ(DecodeImage(png.data(), png.size(), "noise")->rgba(), noise.rgba());
  std::filesystem::remove_all(TempDir());
}

TEST(ImageIO, FloatImagesAreWrittenAsGrey) {
  Texture2D depth(2, 1, TextureFormat::RFloat);
  depth.SetValue(0, 0, 0.5f);
  depth.SetValue(1, 0, 7.0f);  // clamped
  std::vector<uint8_t> png = EncodePng(depth);
  TexturePtr back = DecodeImage(png.data(), png.size(), "depth");
  // 0.5 × 255 = 127.5, which lround takes up to 128. At four bytes per pixel, index 4 is the red
  // of the second pixel.
  EXPECT_EQ(back->rgba()[0], 128);
  EXPECT_EQ(back->rgba()[4], 255);
}

// An 8 × 8 grey baseline JPEG whose scan codes its one component with the Huffman tables
// `tables` (DC in the high four bits, AC in the low); only tables 0 are defined.
std::vector<uint8_t> GreyJpeg(uint8_t tables) {
  std::vector<uint8_t> b;
  b.reserve(256);
  for (uint8_t v : {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00}) b.push_back(v);  // quantization table 0: all 1
  b.resize(b.size() + 64, 1);
  for (uint8_t v : {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00}) b.push_back(v);
  for (uint8_t tableClass : {0x00, 0x10}) {  // DC and AC table 0: one code of one bit, value 0
    for (uint8_t v : {0xFF, 0xC4, 0x00, 0x14}) b.push_back(v);
    b.push_back(tableClass);
    b.push_back(1);
    b.insert(b.end(), 16, 0);
  }
  for (uint8_t v : {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01}) b.push_back(v);
  b.push_back(tables);
  for (uint8_t v : {0x00, 0x3F, 0x00, 0x00, 0x00, 0xFF, 0xD9}) b.push_back(v);  // two bytes of zero codes
  return b;
}

// Every JPEG goes through one decoder, the one the reference images use; the crafted scan below
// names Huffman tables that no segment defines, which stb's decoder read uninitialised and then
// decoded as if they were fine.
TEST(ImageIO, JpegDecodesThroughTheJpegReader) {
  std::vector<uint8_t> good = GreyJpeg(0x00);
  TexturePtr grey = DecodeImage(good.data(), good.size(), "grey.jpg");
  ASSERT_EQ(grey->width(), 8);
  ASSERT_EQ(grey->height(), 8);
  EXPECT_EQ(grey->rgba()[0], 128);
  EXPECT_EQ(grey->rgba()[3], 255);
  EXPECT_EQ(grey->rgba(), DecodeJpeg(good.data(), good.size(), "grey.jpg")->rgba());

  for (uint8_t tables : {0x33, 0x30, 0x02}) {
    std::vector<uint8_t> crafted = GreyJpeg(tables);
    try {
      DecodeImage(crafted.data(), crafted.size(), "crafted.jpg");
      ADD_FAILURE() << "decoded with tables " << int{tables};
    } catch (const JpegError& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot read JPEG 'crafted.jpg'"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("was not defined"), std::string::npos) << e.what();
    }
  }
}

TEST(ImageIO, BadPathsAndDataGiveClearErrors) {
  Texture2D image(2, 2);
  struct Case {
    std::function<void()> action;
    const char* mentions;
  };
  const std::string missingDir = "/nonexistent-torv-dir/shot.png";
  const std::string folder = TempDir().string();
  const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A JPEG whose Huffman table claims 16 × 255 codes: stb's decoder once wrote far past its table.
  std::vector<uint8_t> hugeTable;
  hugeTable.reserve(512);
  for (uint8_t v : {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00}) hugeTable.push_back(v);
  hugeTable.resize(hugeTable.size() + 16, 0xFF);
  hugeTable.resize(hugeTable.size() + 300, 0x01);
  // An image claiming 65535 × 65535 pixels is a clear error, not a 16 GiB allocation.
  const uint8_t hugePng[] = {0x89, 'P',  'N',  'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                             0,    0xFF, 0xFF, 0,   0,    0xFF, 0xFF, 8,    6, 0, 0, 0,  0,   0,   0,   0};
  const Case cases[] = {
      {[&] { WritePng(missingDir, image); }, "/nonexistent-torv-dir/shot.png"},
      {[&] { WritePng(folder, image); }, "folder"},
      {[&] { WritePng("x.png", Texture2D(0, 0)); }, "empty"},
      {[&] { LoadImageFile("/nonexistent-torv-dir/poster.jpg"); }, "poster.jpg"},
      {[&] { DecodeImage(garbage, sizeof garbage, "garbage.jpg"); }, "garbage.jpg"},
      {[&] { DecodeImage(nullptr, 0, "nothing"); }, "no data"},
      {[&] { DecodeImage(hugeTable.data(), hugeTable.size(), "table.jpg"); }, "Cannot read JPEG 'table.jpg'"},
      {[&] { DecodeImage(hugePng, sizeof hugePng, "huge.png"); }, "huge.png"},
  };
  for (const Case& c : cases) {
    try {
      c.action();
      ADD_FAILURE() << "no error for the case mentioning " << c.mentions;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(TempDir());
}

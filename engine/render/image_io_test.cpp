/*
 * Checks PNG writing and image reading through files and through memory: pixels survive a round
 * trip, float images come out grey, and bad input throws an error that mentions its cause. The
 * tests that need the disk share the per-process folder from TempDir and delete it at their end,
 * so they rely on running one after another within a process.
 */
#include "engine/render/image_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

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
  // Comparing the whole byte arrays also catches swapped rows, since the two coloured pixels sit
  // in different rows and columns.
  EXPECT_EQ(back->rgba(), image.rgba());
  // Bytes in memory decode the same way.
  std::vector<uint8_t> png = EncodePng(image);
  EXPECT_EQ(DecodeImage(png.data(), png.size(), "memory")->rgba(), image.rgba());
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

TEST(ImageIO, BadPathsAndDataGiveClearErrors) {
  Texture2D image(2, 2);
  struct Case {
    std::function<void()> action;
    const char* mentions;
  };
  const std::string missingDir = "/nonexistent-torv-dir/shot.png";
  const std::string folder = TempDir().string();
  const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A JPEG whose Huffman table claims 16 × 255 codes (fill bytes before its start, as the decoder
  // allows): once decoded by writing far past the table.
  std::vector<uint8_t> hugeTable = {0xFF, 0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
  // Sixteen counts of 255 add up to 4080, so the sum alone is enough for the refusal.
  hugeTable.insert(hugeTable.end(), 16, 0xFF);
  hugeTable.insert(hugeTable.end(), 300, 0x01);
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
      {[&] { DecodeImage(hugeTable.data(), hugeTable.size(), "table.jpg"); }, "more than 256 codes"},
      {[&] { DecodeImage(hugePng, sizeof hugePng, "huge.png"); }, "huge.png"},
  };
  for (const Case& c : cases) {
    try {
      c.action();
      // ADD_FAILURE does not stop the test, so the remaining cases still run.
      ADD_FAILURE() << "no error for the case mentioning " << c.mentions;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(TempDir());
}

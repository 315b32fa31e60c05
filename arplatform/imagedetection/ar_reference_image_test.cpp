/*
 * Exercises the reference image factory and the JPEG reader on real pictures from the simulator's
 * assets, so those files must be present. Good input is checked for name, size and detector
 * features. Bad input is mostly cut or patched from one good picture, so that each case breaks in
 * its own way, and the error text is matched by substring for the image's name and the reason.
 */
#include "arplatform/imagedetection/ar_reference_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "arplatform/sim/world.h"
#include "engine/render/jpeg_reader.h"

namespace arplatform {
namespace {

using ::testing::HasSubstr;

// The pictures are found relative to the default environment file, in an `images` folder beside
// it, so the tests do not depend on the working directory.
std::string AssetImage(const std::string& file) {
  return (std::filesystem::path(sim::World::DefaultEnvironmentPath()).parent_path() / "images" / file).string();
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, not
// an error, so a missing asset shows up later as refused data.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(ARReferenceImage, FromPathAndFromBytesDecodeThePictureWithHeightFromItsAspect) {
  auto fromPath = ARReferenceImageFactory::Create("filePathImage", AssetImage("mountains.jpg"), 0.9f,
                                                  ImageOrientation::Up);
  auto bytes = ReadAll(AssetImage("yeti.jpg"));
  auto fromBytes =
      ARReferenceImageFactory::Create("byteBufferImage", bytes.data(), bytes.size(), 0.45f, ImageOrientation::Up);
  // Both overloads go through the same checks, and each tuple carries the name and width its image
  // was made with.
  for (const auto& [image, name, width] :
       {std::tuple{fromPath, "filePathImage", 0.9f}, std::tuple{fromBytes, "byteBufferImage", 0.45f}}) {
    EXPECT_EQ(image->name(), name);
    const auto& picture = image->picture();
    ASSERT_GT(picture.width(), 0);
    EXPECT_FLOAT_EQ(image->physicalSize().x, width);
    // The stored picture's own aspect can be used here because both images were made with Up,
    // which turns nothing.
    EXPECT_NEAR(image->physicalSize().y, width * picture.height() / static_cast<float>(picture.width()), 1e-5f);
    EXPECT_GT(image->targetModel().points.size(), 50u) << name << " has features to be found by";
  }
  // A picture stored turned a quarter stands upright with its sides swapped.
  auto turned = ARReferenceImageFactory::Create("turned", bytes.data(), bytes.size(), 0.45f, ImageOrientation::Left);
  // The ratio is inverted compared with the upright case: a picture stored as 400 × 200 would
  // stand 200 wide and 400 high, so a width of 0.45 m would give 0.9 m.
  EXPECT_NEAR(turned->physicalSize().y, 0.45f * fromBytes->picture().width() / fromBytes->picture().height(), 1e-5f);
}

TEST(ARReferenceImage, BadDataIsRefusedWithTheImageNamedAndTheReason) {
  auto good = ReadAll(AssetImage("crowd.jpg"));
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  // The end-of-image marker is the last two bytes, so all the picture data before it is still
  // there.
  std::vector<uint8_t> noEnd(good.begin(), good.end() - 2);
  std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 20);
  std::vector<uint8_t> zeroSize = good;
  // The search starts at 2, past the start-of-image marker. In a baseline frame header the marker
  // and the length take two bytes each and the precision one, which puts height and width at
  // offsets 5 to 8; the loop bound keeps offset 8 inside the data.
  for (size_t i = 2; i + 8 < zeroSize.size(); ++i)  // blank the frame header's height and width
    if (zeroSize[i] == 0xFF && zeroSize[i + 1] == 0xC0) {
      for (int k = 5; k < 9; ++k) zeroSize[i + k] = 0;
      break;
    }
  // A Huffman table whose code counts add up to more than 256 symbols (a fuzzer's finding).
  std::vector<uint8_t> badHuffman = good;
  for (size_t i = 2; i + 21 < badHuffman.size(); ++i)
    if (badHuffman[i] == 0xFF && badHuffman[i + 1] == 0xC4) {
      // Offsets 5 to 20 hold the table's sixteen code counts, after marker, length and table id.
      // Setting each to 0x40 makes 16 × 64 = 1024 symbols, far above 256.
      for (int k = 5; k < 21; ++k) badHuffman[i + k] = 0x40;
      break;
    }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    float width;
    const char* reason;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The reasons are fragments of the full message. The zero and negative widths also pin how the
  // number is printed, while the empty case may pass a null pointer, since an empty vector's
  // data() can be null.
  const Case cases[] = {
      {"empty", {}, 0.5f, "the data is empty"},
      {"half of a JPEG", truncated, 0.5f, "truncated"},
      {"no end marker", noEnd, 0.5f, "without an end-of-image marker"},
      {"a header only", headerOnly, 0.5f, "truncated"},
      {"text", text, 0.5f, "not a JPEG"},
      {"zero size", zeroSize, 0.5f, "no size"},
      {"bad Huffman table", badHuffman, 0.5f, "the pixels cannot be decoded"},
      {"zero width", good, 0.0f, "physical width must be a positive number of metres (it is 0)"},
      {"negative width", good, -1.0f, "(it is -1)"},
      {"NaN width", good, nan, "physical width"},
      {"infinite width", good, inf, "physical width"},
  };
  for (const Case& c : cases) {
    // A try block is used because the message itself is examined. An exception of another type is
    // not caught here and fails the test.
    try {
      ARReferenceImageFactory::Create("poster", c.bytes.data(), c.bytes.size(), c.width, ImageOrientation::Up);
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const ARReferenceImageError& e) {
      EXPECT_THAT(e.what(), HasSubstr("'poster'")) << c.what;
      EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.what;
    }
  }
}

TEST(ARReferenceImage, MissingOrUnreadablePathsAreNamed) {
  auto folder = std::filesystem::temp_directory_path();
  // Paths and reasons are matched by index, so the two arrays must keep the same order. The
  // temporary folder stands for a path that exists but is not a file.
  const std::string paths[] = {"/no/such/dir/filePathImage.jpg", folder.string(), ""};
  const char* reasons[] = {"no such file", "is a directory", "no path given"};
  for (int i = 0; i < 3; ++i) {
    try {
      ARReferenceImageFactory::Create("filePathImage", paths[i], 0.5f, ImageOrientation::Up);
      ADD_FAILURE() << paths[i] << " was accepted";
    } catch (const ARReferenceImageError& e) {
      EXPECT_THAT(e.what(), HasSubstr("'filePathImage'"));
      // For the empty path this looks for a pair of quotes with nothing between them, so the
      // message has to show that the path was blank.
      EXPECT_THAT(e.what(), HasSubstr("'" + paths[i] + "'"));
      EXPECT_THAT(e.what(), HasSubstr(reasons[i]));
    }
  }
}

// The size read by inspection is compared with that of the decoded texture instead of fixed
// numbers, so only the component count depends on the chosen picture being in colour.
TEST(JpegReader, InspectReadsTheFrameSizeOfBaselineData) {
  auto good = ReadAll(AssetImage("crowd.jpg"));
  engine::JpegInfo info = engine::InspectJpeg(good.data(), good.size(), "crowd");
  auto texture = engine::DecodeJpeg(good.data(), good.size(), "crowd");
  EXPECT_EQ(info.width, texture->width());
  EXPECT_EQ(info.height, texture->height());
  EXPECT_EQ(info.components, 3);
}

}  // namespace
}  // namespace arplatform

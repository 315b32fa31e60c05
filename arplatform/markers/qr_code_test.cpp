#include "arplatform/markers/qr_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace arplatform {
namespace {

// The code drawn black on white at `scale` pixels per module with a quiet zone of four modules,
// turned by `quarterTurns` × 90° clockwise.
struct Picture {
  int size = 0;
  std::vector<uint8_t> gray;
};
Picture Draw(const QrModules& code, int scale, int quarterTurns) {
  Picture p;
  const int modules = code.size + 8;
  p.size = modules * scale;
  p.gray.assign(static_cast<size_t>(p.size) * p.size, 255);
  for (int y = 0; y < p.size; ++y)
    for (int x = 0; x < p.size; ++x) {
      int c = x / scale - 4, r = y / scale - 4;
      for (int t = 0; t < quarterTurns; ++t) {  // undo the turn to find the source module
        const int c0 = c;
        c = r;
        r = code.size - 1 - c0;
      }
      if (c >= 0 && r >= 0 && c < code.size && r < code.size && code.IsDark(c, r)) p.gray[static_cast<size_t>(y) * p.size + x] = 0;
    }
  return p;
}

TEST(QrCode, DrawnCodesDecodeToTheirTextWithTheirCornersInDrawingOrder) {
  const std::string text = "AQEkMGY4ZmFkNWItZDljYi00NjlmLWExNjUtNzA4Njc3Mjg5NTBlAAxIZWxsbyB3b3JsZC4=";
  const QrModules code = EncodeQrCode(text);
  ASSERT_GE(code.size, 21);
  ASSERT_EQ((code.size - 17) % 4, 0);
  const int scale = 3;
  const float lo = 4.0f * scale, hi = static_cast<float>((code.size + 4) * scale);
  // Expected top-left, top-right, bottom-right, bottom-left of the code for each turn.
  const engine::Vector2 square[4] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  for (int turns = 0; turns < 4; ++turns) {
    const Picture p = Draw(code, scale, turns);
    const auto found = FindQrCodes(p.gray, p.size, p.size);
    ASSERT_EQ(found.size(), 1u) << turns;
    EXPECT_EQ(found[0].text, text);
    for (int i = 0; i < 4; ++i) {
      const engine::Vector2 want = square[(i + turns) % 4];
      EXPECT_NEAR(found[0].corners[i].x, want.x, 1.5f) << "turn " << turns << " corner " << i;
      EXPECT_NEAR(found[0].corners[i].y, want.y, 1.5f) << "turn " << turns << " corner " << i;
    }
  }
}

TEST(QrCode, APictureWithoutACodeFindsNothing) {
  std::vector<uint8_t> gray(200 * 100);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>((i * 37) % 251);
  EXPECT_TRUE(FindQrCodes(gray, 200, 100).empty());
  EXPECT_TRUE(FindQrCodes(gray, 200, 101).empty());  // the buffer is too small for the size
}

TEST(QrCode, EmptyAndOversizedTextsAreRefused) {
  EXPECT_THROW(EncodeQrCode(""), std::invalid_argument);
  EXPECT_THROW(EncodeQrCode(std::string(3000, 'a')), std::invalid_argument);
}

}  // namespace
}  // namespace arplatform

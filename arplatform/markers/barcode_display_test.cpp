/*
 * Checks the display from three sides: the texture it generates, the screen picture a phone
 * service hands out, and the camera picture of a second simulated phone. The Phone fixture wires
 * one display to a renderer and a UI source, and the tests advance it with Frames so that state
 * changes reach the screen. Each positive check decodes real pixels with FindQrCodes and most
 * compare the text with what GenerateBarcode returned, so drawing, placement and encoding are
 * tested together.
 */
#include "arplatform/markers/barcode_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "arplatform/ar_test_support.h"
#include "arplatform/markers/basic_metadata_serializer.h"
#include "arplatform/markers/qr_code.h"
#include "arplatform/phones/phone_service.h"
#include "engine/render/image_io.h"
#include "engine/render/render_system.h"
#include "engine/render/test_graphics.h"
#include "engine/scene/game_object.h"
#include "engine/ui/ui_system.h"

namespace arplatform {
namespace {

using engine::Vector2;

// Serializes to 5 + 36 + 12 = 53 bytes, which become 72 Base64 characters.
MarkerMetadata HostRecord() {
  return {.sessionIdentifier = "0f8fad5b-d9cb-469f-a165-70867728950e", .source = MarkerSource::Device,
          .data = {'H', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '.'}};
}

// A device whose screen shows a barcode display over most of its width.
struct Phone : test::ARDevice {
  BarcodeDisplay* display = nullptr;
  Phone() {
    auto* object = app->CreateObject("Barcode");
    display = object->AddComponent<BarcodeDisplay>();
    // The centre is therefore at x = 90 + 450 = 540 and y = 510 + 450 = 960, the values the first
    // test expects.
    display->rect = {90, 510, 900, 900};
    auto& render = app->Service<engine::RenderSystem>();
    render.Bind(engine::testing::TestGraphics());
    auto* ui = &app->Service<engine::UISystem>();
    // The callback holds a bare pointer to the UI service, so it must not outlive that service.
    render.SetUISource([ui] { return engine::UIDrawFrame{ui->imguiContext(), ui->BuildDrawData()}; });
    Frames(1);
  }
  // A derived destructor's body runs before the base class is destroyed, so the callback is gone
  // before the device's own teardown starts.
  ~Phone() { app->Service<engine::RenderSystem>().SetUISource(nullptr); }
};

// FindQrCodes gets its rows from the top while GetPixel counts from the bottom, so the rows are
// flipped here, and red above one half becomes white.
std::vector<uint8_t> GrayRowsFromTop(const engine::Texture2D& t) {
  std::vector<uint8_t> gray(static_cast<size_t>(t.width()) * t.height());
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) gray[static_cast<size_t>(y) * t.width() + x] = t.GetPixel(x, t.height() - 1 - y).r > 0.5f ? 255 : 0;
  return gray;
}

TEST(BarcodeDisplay, GeneratesTheRecordsCodeAtTheSizeOfItsRectangle) {
  Phone phone;
  EXPECT_FALSE(phone.display->isShowing());
  const auto text = phone.display->GenerateBarcode(HostRecord());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, EncodeMarkerText(HostRecord()));
  EXPECT_TRUE(phone.display->isShowing());
  const auto& texture = *phone.display->texture;
  EXPECT_EQ(texture.width(), 900);
  EXPECT_EQ(texture.height(), 900);
  const auto found = FindQrCodes(GrayRowsFromTop(texture), 900, 900);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, *text);
  // The detection points are the code's corners on screen, a square around the centre.
  const auto points = phone.display->detectionPoints();
  const Vector2 centre = phone.display->centre();
  EXPECT_FLOAT_EQ(centre.x, 540);
  EXPECT_FLOAT_EQ(centre.y, 960);
  for (int i = 0; i < 4; ++i) {
    // The corners were found in texture pixels. Adding the rectangle's origin (90, 510) moves them
    // to screen pixels, where detectionPoints reports.
    EXPECT_NEAR(found[0].corners[i].x + 90, points[i].x, 2.0f) << i;
    EXPECT_NEAR(found[0].corners[i].y + 510, points[i].y, 2.0f) << i;
  }
  // The margins come from a whole-number division, so an odd remainder makes the left and right
  // ones differ by one pixel.
  EXPECT_NEAR(points[2].x - centre.x, centre.x - points[0].x, 1.0f);
  phone.display->Hide();
  EXPECT_FALSE(phone.display->isShowing());
}

TEST(BarcodeDisplay, RefusesRecordsAndRectanglesItCannotDraw) {
  Phone phone;
  // Eight quiet modules leave 22 of the 30 pixels for the code. A code for 72 characters is wider
  // than that, so the pixels per module come out as 0.
  phone.display->rect = {0, 0, 30, 30};
  EXPECT_FALSE(phone.display->GenerateBarcode(HostRecord()));
  phone.display->rect = {0, 0, 900, 900};
  // The empty identifier makes Serialize throw, and GenerateBarcode turns the exception's message
  // into the second warning checked below.
  EXPECT_FALSE(phone.display->GenerateBarcode({.sessionIdentifier = "", .data = {}}));
  EXPECT_FALSE(phone.display->isShowing());
  ASSERT_EQ(phone.problems.size(), 2u);
  EXPECT_NE(phone.problems[0].find("too small for a code of"), std::string::npos) << phone.problems[0];
  EXPECT_NE(phone.problems[1].find("1 to 255 bytes"), std::string::npos) << phone.problems[1];
}

// A phone drawing every frame (the window) hands out the screen picture drawn at the refresh
// before, so reading it never waits for the frame being drawn; the very first is read at once.
TEST(PhoneService, AScreenDrawnEveryFrameIsReadOneRefreshLate) {
  Phone host;
  host.app->Service<engine::RenderSystem>().drawEveryFrame(true);
  auto& phone = host.app->Service<sim::PhoneService>();
  // Asks for the picture anew on each call, so each count belongs to the frame reached at that
  // point.
  auto codes = [&] {
    const sim::ScreenImage& screen = phone.screenImage();
    EXPECT_EQ(screen.width, 270);
    return FindQrCodes(screen.gray, screen.width, screen.height).size();
  };
  // The code has to exist before the first frame, since the first picture is expected to show it.
  ASSERT_TRUE(host.display->GenerateBarcode(HostRecord()));
  host.Frames(1);
  EXPECT_EQ(codes(), 1u) << "the first picture, read at once";
  host.display->Hide();
  host.Frames(phone.screenRefreshFrames);
  EXPECT_EQ(codes(), 1u) << "drawn at the refresh before, with the code";
  host.Frames(phone.screenRefreshFrames);
  EXPECT_EQ(codes(), 0u) << "drawn once the code was hidden";
}

// Two phones in one room: the scanner's camera picture shows the host's screen, code and all,
// and the code decodes from those pixels (also by an outside decoder).
TEST(PhoneRoom, AScannerSeesTheCodeOnTheHostsScreen) {
  Phone host, scanner;
  auto room = std::make_shared<sim::PhoneRoom>();
  host.app->Service<sim::PhoneService>().JoinRoom(room);
  scanner.app->Service<sim::PhoneService>().JoinRoom(room);
  const auto text = host.display->GenerateBarcode(HostRecord());
  ASSERT_TRUE(text);
  host.Pose({0.0f, 1.0f, 0.5f}, 0, 90);  // flat, screen up
  const auto g = host.app->Service<sim::PhoneService>().geometry();
  // Takes the screen's point {0, 0} through the host camera's frame into the world, so the scanner
  // can be placed 0.45 straight above it, looking down.
  const engine::Vector3 code = host.device().cameraToWorld().MultiplyPoint3x4(g.ScreenMetresToCamera({0, 0}));
  scanner.Pose(code + engine::Vector3(0, 0.45f, 0), 0, 90);
  host.Frames(1);
  scanner.Frames(1);
  // Flat, screen up: the sensor's identity.
  EXPECT_LT(engine::Quaternion::Angle(host.app->input().gyro().attitude, engine::Quaternion::identity()), 0.01f);

  const auto k = vision::PinholeIntrinsics::FromVerticalFov(62.0f, 720, 1280);
  vision::CameraImage image;
  scanner.app->Service<sim::PhoneService>().CaptureCameraImage(k, image);
  const auto found = FindQrCodes(image.gray, k.width, k.height);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, *text);

  engine::Texture2D picture(k.width, k.height);
  for (int y = 0; y < k.height; ++y)
    for (int x = 0; x < k.width; ++x) {
      const float v = image.gray[static_cast<size_t>(y) * k.width + x] / 255.0f;
      // The camera's gray rows run from the top, so they are flipped into the texture's order
      // before the PNG is written.
      picture.SetPixel(x, k.height - 1 - y, {v, v, v, 1});
    }
  const auto file = std::filesystem::temp_directory_path() / "torv-host-code.png";
  engine::WritePng(file.string(), picture);
  std::string decoded;
  // Needs zbarimg on the path: without it the shell prints nothing here, the text stays empty and
  // the comparison below fails.
  if (FILE* p = popen(("zbarimg --quiet --raw " + file.string() + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) decoded += buffer;
    pclose(p);
  }
  while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r')) decoded.pop_back();
  EXPECT_EQ(decoded, *text);

  // With the host hidden from the room, nothing is found.
  host.app->Service<sim::PhoneService>().JoinRoom(nullptr);
  // Captures into the same image as before, so finding no code also shows that the earlier picture
  // was replaced.
  scanner.app->Service<sim::PhoneService>().CaptureCameraImage(k, image);
  EXPECT_TRUE(FindQrCodes(image.gray, k.width, k.height).empty());
}

}  // namespace
}  // namespace arplatform

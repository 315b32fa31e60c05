/*
 * Runs marker scanning end to end between two simulated phones in one room: one draws a code on
 * its screen, the other finds it in its camera picture. Each case feeds in a different unusable
 * code and watches the scanner's log, callback and connection. The scan is expected to stay alive
 * through all of this and to end only when its networking object is disposed.
 */
#include "arplatform/markers/marker_colocalization.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "arplatform/markers/basic_metadata_serializer.h"
#include "arplatform/markers/qr_code.h"
#include "arplatform/phones/phone_service.h"
#include "arplatform/sharedar/shared_ar_test_support.h"

namespace arplatform {
namespace {

// A phone whose screen shows one QR code of `text` (its picture comes from a fixed image).
void ShowCode(test::ARDevice& phone, const std::string& text) {
  // The modules are captured by value because the screen source is called long after this function
  // returns.
  const QrModules code = EncodeQrCode(text);
  phone.app->Service<sim::PhoneService>().screenSource = [code](sim::ScreenImage& s) {
    QrPicture p = DrawQrCode(code, 270, 480, 20);
    s.width = p.width, s.height = p.height, s.gray = std::move(p.gray);
    return true;
  };
}

// Codes that are not a usable marker: each is logged once with its reason, nothing is joined and
// the result callback is not called; a record naming a session nobody hosts is left again.
TEST(MarkerColocalization, BadCodesAreLoggedAndNeverJoined) {
  const std::string nobody =
      EncodeMarkerText({.sessionIdentifier = "no-such-session", .source = MarkerSource::Device, .data = {}});
  // The first text has characters outside the Base64 alphabet. The second loses one whole group of
  // four characters, so it is still valid Base64 but the record is cut short. The third is valid
  // Base64 whose bytes are no record. The last decodes properly and fails only after joining.
  const struct {
    std::string text;
    const char* logged;
  } cases[] = {{"https://example.org/menu", "Marker scan: skipped a code that is not a marker (not Base64: "},
               {nobody.substr(0, nobody.size() - 4), "Marker scan: skipped a code that is not a marker (marker metadata: "},
               {"Zm9vYmFy", "Marker scan: skipped a code that is not a marker (marker metadata: "},
               {nobody, "Marker scan: no device hosts the session \"no-such-session\" named in the code; left it"}};
  for (const auto& c : cases) {
    // A new hub, room and pair of phones for each case, so no log line, refused text or session
    // carries over.
    auto hub = net::NetworkHub::Create();
    auto room = std::make_shared<sim::PhoneRoom>();
    test::SharedARPhone shown(hub, {0.0f, 1.0f, 0.8f}, 1), scanner(hub, {0.0f, 1.5f, 0.74f}, 2);
    shown.Pose({0.0f, 1.0f, 0.8f}, 0, 90);
    scanner.Pose({0.0f, 1.45f, 0.74f}, 0, 90);
    shown.app->Service<sim::PhoneService>().JoinRoom(room);
    scanner.app->Service<sim::PhoneService>().JoinRoom(room);
    ShowCode(shown, c.text);
    std::vector<std::string> log;
    auto sub = scanner.app->log().logMessageReceived().Subscribe(
        [&](const std::string& m, const std::string&, engine::LogType) { log.push_back(m); });
    auto shared = scanner.sharedFactory().Create();
    shared->arSession()->Run({.isSharedExperienceEnabled = true});
    int results = 0;
    scanner.app->Service<MarkerColocalization>().ScanForMarker(
        shared, MarkerScanOptions::ScanToJoin | MarkerScanOptions::ScanToSync, [&](const MarkerMetadata&) { ++results; });
    // At the default interval of three frames, 40 frames give about 13 looks at the same code, so
    // a single log line proves that repeats are suppressed.
    for (int i = 0; i < 40; ++i) {
      shown.Frames(1);
      scanner.Frames(1);
    }
    // rfind from position 0 matches only at the start of the line, which makes this a prefix test.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(c.logged, 0) == 0; }), 1)
        << c.text;
    EXPECT_EQ(results, 0) << c.text;
    EXPECT_FALSE(shared->networking()->IsConnected()) << c.text;
    // Nothing was reported or aligned, so neither condition for finishing a scan is met.
    EXPECT_TRUE(scanner.app->Service<MarkerColocalization>().IsScanning());
    shared->Dispose();
    // Disposing does not remove the scan by itself; the sweep in the next OnPumpEvents does, which
    // takes one more frame.
    scanner.Frames(1);
    EXPECT_FALSE(scanner.app->Service<MarkerColocalization>().IsScanning());
  }
}

}  // namespace
}  // namespace arplatform

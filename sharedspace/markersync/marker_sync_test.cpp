#include <gtest/gtest.h>

#include <algorithm>

#include "arplatform/markers/basic_metadata_serializer.h"
#include "arplatform/markers/marker_colocalization.h"
#include "arplatform/net/device_networking.h"
#include "arplatform/phones/phone_service.h"
#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"
#include "engine/render/render_system.h"
#include "engine/render/test_graphics.h"
#include "engine/scene/game_object.h"
#include "engine/ui/ui_system.h"
#include "sharedspace/markersync/marker_mapping_manager.h"
#include "sharedspace/markersync/marker_scanning_manager.h"
#include "sharedspace/markersync/marker_sync_scene.h"
#include "sharedspace/markersync/marker_sync_next_step.h"
#include "sharedspace/markersync/marker_sync_session_manager.h"
#include "shell/scene_guidance.h"

namespace Korvel::TORVExamples::MarkerSync {
namespace {

using engine::Vector3;

// Simulated time per frame, so a limit of 120 frames is two seconds and 900 is fifteen.
constexpr float kFrame = 1.0f / 60.0f;
// Held flat 28 cm above the table, screen up.
const Vector3 kHostCamera{0.0f, 1.0f, 0.8f};

// A phone with the scene loaded and one frame run. The log handler captures this; the unique_ptr
// member rules out copying and the declared destructor an implicit move, so the captured address
// stays valid.
struct Phone {
  std::unique_ptr<engine::Application> app;
  std::vector<std::string> log;
  // Declared last and so destroyed first, which ends the subscription while the log vector and the
  // application still exist.
  engine::Subscription logSubscription;

  Phone(const std::shared_ptr<arplatform::net::NetworkHub>& hub, const std::shared_ptr<arplatform::sim::PhoneRoom>& room,
        uint64_t seed) {
    engine::ApplicationSettings settings;
    settings.randomSeed = seed;
    app = std::make_unique<engine::Application>(settings);
    app->Service<engine::UISystem>();
    app->Service<arplatform::net::DeviceNetworking>().UseHub(hub);
    auto& device = app->Service<arplatform::sim::SimulatedDevice>();
    device.SetWorld(arplatform::sim::World::Default());
    device.settings().awarenessLoadSeconds = 0.0f;
    app->Service<arplatform::sim::PhoneService>().JoinRoom(room);
    auto& render = app->Service<engine::RenderSystem>();
    render.Bind(engine::testing::TestGraphics());
    auto* ui = &app->Service<engine::UISystem>();
    render.SetUISource([ui] { return engine::UIDrawFrame{ui->imguiContext(), ui->BuildDrawData()}; });
    // Subscribed before LoadScene, so lines logged while the scene starts are kept too.
    logSubscription = app->log().logMessageReceived().Subscribe(
        [this](const std::string& m, const std::string&, engine::LogType) { log.push_back(m); });
    app->AddSceneToBuild("sharedspace/MarkerSync.scene", BuildMarkerSyncScene);
    app->LoadScene(0);
    app->Frame(kFrame);
  }
  // The UI source holds a raw pointer to the UI system, so it is taken away before the application
  // goes down.
  ~Phone() { app->Service<engine::RenderSystem>().SetUISource(nullptr); }

  MarkerSyncSessionManager& manager() { return *app->FindObjectOfType<MarkerSyncSessionManager>(); }
  arplatform::BarcodeDisplay& display() { return *manager().BarcodeDisplay(); }
  void Pose(Vector3 position, float yaw, float pitch) {
    app->Service<arplatform::sim::SimulatedDevice>().cameraRig().SetPose({position, yaw, pitch, 0.0f});
  }
  int Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  bool Logged(const std::string& prefix) const { return Count(prefix) > 0; }
};

struct Room {
  // The hub and the room come before the phones, since members are initialised in the order of
  // declaration and both phones take them.
  std::shared_ptr<arplatform::net::NetworkHub> hub = arplatform::net::NetworkHub::Create();
  std::shared_ptr<arplatform::sim::PhoneRoom> room = std::make_shared<arplatform::sim::PhoneRoom>();
  Phone host{hub, room, 0xA11CEu};
  Phone scanner{hub, room, 0xB0Bu};

  Room() {
    // The host is posed first because CodeCentre reads its camera transform. The scanner then
    // hangs half a metre above the code with pitch 90, looking straight down.
    host.Pose(kHostCamera, 0, 90);
    scanner.Pose(CodeCentre() + Vector3(0, 0.5f, 0), 0, 90);
  }
  // Maps the origin of the screen's metre coordinates through camera space into the world. This
  // relies on that origin being the screen's middle, where the scene centres the barcode.
  Vector3 CodeCentre() {
    auto& phone = host.app->Service<arplatform::sim::PhoneService>();
    return phone.cameraToWorld().MultiplyPoint3x4(phone.geometry().ScreenMetresToCamera({0, 0}));
  }
  // The phones take turns, one frame each, so neither one's time runs more than a frame ahead.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      host.app->Frame(kFrame);
      scanner.app->Frame(kFrame);
    }
  }
  template <typename Done>
  bool RunUntil(Done done, int maxFrames) {
    // The condition is read before each frame and once more after the last, so one that already
    // holds costs no frame and one met by the last frame still counts.
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }
};

bool ShowingCode(Phone& p) { return p.display().isShowing(); }

TEST(MarkerMappingManager, TiltBandIncludesBothBoundsAndAPhoneLyingFlat) {
  // The lower bound 75 is inside and 74.9 is not. At the top 90.0005 passes and 90.5 fails, which
  // leaves room for rounding on a flat phone. 285 is 360 - 75, the same tilt the other way, and is
  // refused.
  const struct {
    float pitch;
    bool shown;
  } cases[] = {{74.9f, false}, {75.0f, true}, {82.0f, true}, {90.0f, true}, {90.0005f, true}, {90.5f, false}, {0.0f, false}, {285.0f, false}};
  for (const auto& c : cases) EXPECT_EQ(MarkerMappingManager::IsInTiltBand(c.pitch), c.shown) << c.pitch;
  // Through the gyroscope: flat reads 90, upright 0, 15 degrees from flat 75.
  auto pitchOf = [](float cameraPitch) {
    // The heading of 40 degrees checks that turning the phone about the vertical leaves the pitch
    // alone.
    const auto attitude = arplatform::sim::PhoneService::SensorAttitude(engine::Quaternion::Euler(cameraPitch, 40, 0));
    return MarkerMappingManager::ReadGyroscopeRotation(attitude).eulerAngles().x;
  };
  EXPECT_TRUE(MarkerMappingManager::IsInTiltBand(pitchOf(90)));
  // 75.01 and not 75, since the trip through a quaternion can round an angle on the bound to
  // either side.
  EXPECT_TRUE(MarkerMappingManager::IsInTiltBand(pitchOf(75.01f)));
  EXPECT_FALSE(MarkerMappingManager::IsInTiltBand(pitchOf(74.9f)));
  EXPECT_FALSE(MarkerMappingManager::IsInTiltBand(pitchOf(0)));
}

// Hosting: the networking connects first and the code comes with the first plane; the code
// follows the tilt every frame; the session is named by the 36 bytes of the identifier; reset
// hides the code, leaves and shows the start panel; hosting again makes a new identifier whose
// code is set up on connection (the plane is already known), once.
TEST(MarkerSync, HostShowsTheCodeOncePlaneAndConnectionAreThereAndResetStartsAfresh) {
  Room r;
  Phone& host = r.host;
  auto& sensing = host.app->Service<arplatform::sim::SimulatedDevice>().settings();
  sensing.scanRangeMetres = 0.05f;  // nothing close enough to find a plane on yet
  host.manager()._createButton->OnClick({});
  EXPECT_FALSE(host.manager()._startupUI->activeSelf());
  EXPECT_TRUE(host.manager()._scanPlaneReminder->gameObject().activeSelf());
  const std::string first = host.manager().mapper().sessionIdentifier();
  EXPECT_TRUE(host.Logged("SessionIdentifier: " + first));
  ASSERT_TRUE(r.RunUntil([&] { return host.manager().ARNetworking()->networking()->IsConnected(); }, 30));
  const auto& bytes = host.manager().ARNetworking()->networking()->SessionIdentifier();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), first);
  EXPECT_EQ(bytes.size(), 36u);
  // Connected but with no plane yet: twenty frames on, there must still be no code.
  r.Frames(20);
  EXPECT_FALSE(host.manager().mapper().generatedBarcode());

  sensing.scanRangeMetres = 5.0f;  // the table comes into range: a plane
  ASSERT_TRUE(r.RunUntil([&] { return ShowingCode(host); }, 120));
  EXPECT_FALSE(host.manager()._scanPlaneReminder->gameObject().activeSelf());
  // 12 bytes is the length of "Hello world." with its full stop, the message the scanner logs in
  // the next test.
  EXPECT_EQ(host.Count("Generated barcode with embedded data: MarkerMetadata(SessionIdentifier: " + first +
                       ", Source: Device, Data: 12 bytes)"),
            1);
  // 60 is below the band's 75, and a single frame must be enough to hide the code.
  host.Pose(kHostCamera, 0, 60);  // tilted out of the band
  r.Frames(1);
  EXPECT_FALSE(ShowingCode(host));
  host.Pose(kHostCamera, 0, 90);
  r.Frames(1);
  EXPECT_TRUE(ShowingCode(host));

  host.manager()._resetButton->OnClick({});
  EXPECT_FALSE(ShowingCode(host));
  EXPECT_TRUE(host.manager()._startupUI->activeSelf());
  EXPECT_EQ(host.manager().ARSession(), nullptr);
  EXPECT_EQ(host.manager().ARNetworking(), nullptr);
  // A tick handler left behind by the reset could bring the code back in these frames, as the
  // phone still lies flat.
  r.Frames(5);
  EXPECT_FALSE(ShowingCode(host));

  host.manager()._createButton->OnClick({});
  const std::string second = host.manager().mapper().sessionIdentifier();
  EXPECT_NE(second, first);
  ASSERT_TRUE(r.RunUntil([&] { return ShowingCode(host); }, 60));
  r.Frames(120);  // the new session's planes come in as well
  // Two in all and one for the second identifier, so neither session set its code up twice. Acting
  // on both the connection and the later planes would have made it three.
  EXPECT_EQ(host.Count("Generated barcode with embedded data: "), 2);
  EXPECT_EQ(host.Count("Generated barcode with embedded data: MarkerMetadata(SessionIdentifier: " + second), 1);
}

// The whole road: one phone hosts, the other looks down at it from half a metre, reads the code
// from its camera picture, joins the named session and aligns; both end Stable and a point placed
// by one is read back by the other within 3 cm.
TEST(MarkerSync, AScannerJoinsAndAlignsByLookingAtTheHostsPhone) {
  Room r;
  r.host.manager()._createButton->OnClick({});
  ASSERT_TRUE(r.RunUntil([&] { return ShowingCode(r.host); }, 240));
  r.scanner.manager()._scanButton->OnClick({});
  EXPECT_TRUE(r.scanner.Logged("Running scanner session."));
  ASSERT_TRUE(r.RunUntil([&] { return r.scanner.Logged("Starting scan"); }, 240));
  // A phone that has no networking yet counts as not stable.
  auto stable = [](Phone& p) {
    const auto& s = p.manager().ARNetworking();
    return s && s->localPeerState() == arplatform::PeerState::Stable;
  };
  ASSERT_TRUE(r.RunUntil([&] { return stable(r.host) && stable(r.scanner); }, 900));
  EXPECT_TRUE(r.scanner.Logged("Marker scan: aligned to the host's space"));
  EXPECT_TRUE(r.scanner.Logged("Got metadata: MarkerMetadata(SessionIdentifier: " + r.host.manager().mapper().sessionIdentifier()));
  EXPECT_TRUE(r.scanner.Logged("Got message: Hello world."));
  // The test gives the scanner no identifier, so a match here shows that the name travelled in the
  // code.
  const auto& joined = r.scanner.manager().ARNetworking()->networking()->SessionIdentifier();
  EXPECT_EQ(std::string(joined.begin(), joined.end()), r.host.manager().mapper().sessionIdentifier());

  const auto& hostSession = *r.host.manager().ARSession();
  const auto& scannerSession = *r.scanner.manager().ARSession();
  // Points in room coordinates. The height 0.72 is the table's: the host camera at 1.0 less 0.28.
  // The two points away from the code make an error in heading show as a distance.
  for (Vector3 room : {r.CodeCentre(), Vector3{0.4f, 0.72f, 0.6f}, Vector3{-0.3f, 0.72f, 1.1f}}) {
    // The host turns the room point into session coordinates and the scanner turns those same
    // numbers back with its own transform. If the two session spaces agree, the result is the
    // starting point; a misalignment is left over as distance.
    const Vector3 placedByHost = hostSession.worldToSession().MultiplyPoint3x4(room);
    const Vector3 readBack = scannerSession.sessionToWorld().MultiplyPoint3x4(placedByHost);
    EXPECT_LT((readBack - room).magnitude(), 0.03f) << room.x << " " << room.z;
    std::printf("read back %.4f m from where it was placed\n", (readBack - room).magnitude());
  }
}

bool Says(Phone& p, const std::string& part) {
  return p.app->Service<shell::SceneGuidance>().Read().text.find(part) != std::string::npos;
}

// The side panel leads both phones through: the host finds a plane and is told to lay the phone
// flat, the scanner is told where the host's screen is until it is right over it, and both end
// told that they share one space; the host's screen names the phone that joined.
TEST(MarkerSyncNextStep, LeadsTheHostToShowTheCodeAndTheScannerOverIt) {
  Room r;
  EXPECT_TRUE(Says(r.host, "Press Create Session on the phone that hosts"));
  r.host.Pose({0.0f, 1.3f, -0.6f}, 0, 35);  // upright, looking at the table
  r.host.manager()._createButton->OnClick({});
  ASSERT_TRUE(r.RunUntil([&] { return r.host.manager().mapper().barcodeSetUp(); }, 240));
  r.Frames(1);
  EXPECT_TRUE(Says(r.host, "Lay this phone flat (F) so its screen shows the code"));
  EXPECT_EQ(HostScreenHint(*r.scanner.app), "No other phone lies flat yet: on the host, press F so its screen faces up");
  r.host.Pose(kHostCamera, 0, 90);
  r.Frames(2);
  EXPECT_TRUE(Says(r.host, "The code is on screen: hold the other phone over this screen"));

  // The scanner stands 0.6 m to the right of the code, looking ahead.
  r.scanner.Pose(r.CodeCentre() + Vector3(0.6f, 0.5f, 0), 0, 0);
  r.scanner.manager()._scanButton->OnClick({});
  ASSERT_TRUE(r.RunUntil([&] { return r.scanner.Logged("Starting scan"); }, 240));
  EXPECT_TRUE(Says(r.scanner, "Hold this phone over the host's screen"));
  EXPECT_EQ(HostScreenHint(*r.scanner.app),
            "The host's screen is 0.6 m to your left and 0.5 m below the camera: walk over it (right mouse button + W/A/S/D)");
  r.scanner.Pose(r.CodeCentre() + Vector3(0, 0.5f, 0), 0, 0);
  EXPECT_EQ(HostScreenHint(*r.scanner.app), "The host's screen is 0.5 m below the camera: press F to look straight down at it");
  r.scanner.Pose(r.CodeCentre() + Vector3(0, 0.5f, 0), 0, 90);
  EXPECT_EQ(HostScreenHint(*r.scanner.app), "The host's screen is 0.5 m below the camera: right over it, hold still");

  ASSERT_TRUE(r.RunUntil([&] { return Says(r.scanner, "Co-located: this phone shares the host's space"); }, 900));
  ASSERT_TRUE(r.RunUntil([&] { return Says(r.host, "A phone joined and shares this phone's space"); }, 120));
  r.Frames(1);
  const std::string scannerPeer = r.scanner.manager().ARNetworking()->networking()->Self().ToString(6);
  EXPECT_EQ(r.host.app->Find("PeerJoinedText")->GetComponent<engine::Text>()->text, "Joined: " + scannerPeer + " (Stable)");
  EXPECT_EQ(r.scanner.app->Find("PeerJoinedText")->GetComponent<engine::Text>()->text, "");
}

// The scanner's first batch: two anchors that are not planes are reported and skipped, the plane
// after them starts the one scan, and the handler is gone afterwards.
TEST(MarkerScanningManager, SkipsAnchorsThatAreNotPlanesAndStartsOneScan) {
  Room r;
  r.scanner.app->Service<arplatform::sim::SimulatedDevice>().settings().scanRangeMetres = 0.05f;  // no planes of its own
  auto& manager = r.scanner.manager();
  manager._scanButton->OnClick({});
  ASSERT_TRUE(manager.ARSession());
  EXPECT_EQ(manager.ARNetworking(), nullptr);
  auto& random = r.scanner.app->random();
  // The order matters: the non-planes come first, so the loop must go past them, and two planes
  // follow, so it must stop at the first.
  const arplatform::ARSession::AnchorList batch = {
      std::make_shared<arplatform::ARAnchor>(engine::Guid::NewGuid(random), arplatform::AnchorType::Other,
                                             engine::Matrix4x4::identity()),
      std::make_shared<arplatform::ARAnchor>(engine::Guid::NewGuid(random), arplatform::AnchorType::Image,
                                             engine::Matrix4x4::identity()),
      std::make_shared<arplatform::ARPlaneAnchor>(engine::Guid::NewGuid(random), arplatform::PlaneAlignment::Horizontal),
      std::make_shared<arplatform::ARPlaneAnchor>(engine::Guid::NewGuid(random), arplatform::PlaneAlignment::Horizontal)};
  manager.ARSession()->anchorsAdded().Invoke(batch);
  EXPECT_EQ(r.scanner.Count("Found an anchor but not a plane"), 2);
  EXPECT_EQ(r.scanner.Count("Starting scan"), 1);
  EXPECT_TRUE(manager.ARNetworking());
  EXPECT_TRUE(r.scanner.app->Service<arplatform::MarkerColocalization>().IsScanning());
  // A handler still subscribed would raise the counts to 4 and 2.
  manager.ARSession()->anchorsAdded().Invoke(batch);
  EXPECT_EQ(r.scanner.Count("Found an anchor but not a plane"), 2);
  EXPECT_EQ(r.scanner.Count("Starting scan"), 1);
  // Reset: the scan ends with the shared-AR networking it belonged to.
  manager._resetButton->OnClick({});
  r.Frames(1);
  EXPECT_FALSE(r.scanner.app->Service<arplatform::MarkerColocalization>().IsScanning());
}

}  // namespace
}  // namespace Korvel::TORVExamples::MarkerSync

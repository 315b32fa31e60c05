// One scan of the marker frame scanner: a phone 0.45 m below the scanning phone's camera, lying
// flat with a QR code over most of its screen, in the default living room. "Picture/n" is the
// camera picture at 720 × 1280 with the world cast at 1/n of that size (the scanner uses 8; the
// phone's body and screen are drawn at the full size), "Decode" is ZXing finding and decoding the
// code in it, "Scan" both as the scanner does them. The scanner scans every third frame, so a
// frame carries a third of "Scan" on average; the goal is under 4 ms a frame. The screen's
// picture comes from a fixed image here (no GL work).
//   build/bench/markers/markers_bench
#include <benchmark/benchmark.h>

#include "arplatform/markers/basic_metadata_serializer.h"
#include "arplatform/markers/marker_frame_scanner.h"
#include "arplatform/markers/qr_code.h"
#include "arplatform/phones/phone_service.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"
#include "engine/scene/application.h"

namespace {

using namespace arplatform;

struct Room {
  std::shared_ptr<const sim::World> world =
      sim::World::Load(std::string(TORV_SOURCE_DIR) + "/assets/environments/living_room/environment.json");
  std::shared_ptr<sim::PhoneRoom> room = std::make_shared<sim::PhoneRoom>();
  engine::Application host, scanner;
  vision::CameraImage image;
  vision::PinholeIntrinsics k = vision::PinholeIntrinsics::FromVerticalFov(62.0f, 720, 1280);

  Room() {
    for (auto* app : {&host, &scanner}) {
      app->AddSceneToBuild("Bench.scene", [](engine::Scene&) {});
      app->LoadScene(0);
      app->Service<sim::SimulatedDevice>().SetWorld(world);
      app->Service<sim::PhoneService>().JoinRoom(room);
    }
    const MarkerMetadata record{.sessionIdentifier = "0f8fad5b-d9cb-469f-a165-70867728950e", .data = {'H', 'i'}};
    const QrModules code = EncodeQrCode(EncodeMarkerText(record));
    host.Service<sim::PhoneService>().screenSource = [code](sim::ScreenImage& s) {
      QrPicture p = DrawQrCode(code, 270, 480, 20);
      s.width = p.width, s.height = p.height, s.gray = std::move(p.gray);
      return true;
    };
    host.Service<sim::SimulatedDevice>().cameraRig().SetPose({{0.0f, 1.0f, 0.5f}, 0, 90});
    scanner.Service<sim::SimulatedDevice>().cameraRig().SetPose({{0.0f, 1.45f, 0.44f}, 0, 90});
    host.Frame(1.0f / 60);
    scanner.Frame(1.0f / 60);
  }
};

Room& TheRoom() {
  static Room room;
  return room;
}

// The argument: the world is cast at 1/n of the picture's size.
void Picture(benchmark::State& state) {
  Room& r = TheRoom();
  for (auto _ : state) {
    r.scanner.Service<sim::PhoneService>().CaptureCameraImage(r.k, r.image, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(r.image.gray.data());
  }
}
BENCHMARK(Picture)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void Decode(benchmark::State& state) {
  Room& r = TheRoom();
  r.scanner.Service<sim::PhoneService>().CaptureCameraImage(r.k, r.image);
  size_t found = 0;
  for (auto _ : state) found = FindQrCodes(r.image.gray, r.k.width, r.k.height).size();
  if (found != 1) state.SkipWithError("the code was not found");
}
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);

void Scan(benchmark::State& state) {
  Room& r = TheRoom();
  size_t found = 0;
  for (auto _ : state) {
    r.scanner.Service<sim::PhoneService>().CaptureCameraImage(r.k, r.image, 8);
    found = FindQrCodes(r.image.gray, r.k.width, r.k.height).size();
  }
  if (found != 1) state.SkipWithError("the code was not found");
}
BENCHMARK(Scan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

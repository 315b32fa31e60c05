// The car game's own cost per frame: physics (the car's springs, its body against the room's
// live mesh, the flags) and game logic (input actions, the car, wheels, mission, reticle, log),
// without the AR platform's sensor simulation and without drawing. The room is scanned and the
// car and flags are placed as a player does; then the AR session is paused, so the mesh built
// from the scan stays in the physics world while no new sensor frames are made, and each timed
// frame is the rest of the Application's frame.
//
// "placing": the car stands, the last flag's reticle casts its ray and measures the distance
// from the car every frame. "driving": every flag placed, the car circles with the accelerator
// and a turn held. Goal: under 1 ms per frame for both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "arplatform/ar_session_manager.h"
#include "cargame/tests/car_game_fixture.h"

namespace {

using engine::KeyCode;
using engine::Vector3;

struct Setup {
  CarGameFixture f;
  explicit Setup(bool drive) {
    f.PlaceCarAndFlags(drive ? 3 : 2);
    if (!drive) f.Look({0.5f, 1.5f, -2.6f}, {-0.8f, 0, -1.2f});  // the last flag's reticle searching
    f.Look({0, 1.6f, -2.8f}, {0, 0, -1.0f});
    f.app.FindObjectOfType<arplatform::ARSessionManager>()->DisableFeatures();
    if (drive) {
      f.app.input().QueueKey(KeyCode::UpArrow, true);
      f.app.input().QueueKey(KeyCode::RightArrow, true);
    }
    f.Frames(60);
  }
};

void BM_CarGameFrame(benchmark::State& state, bool drive) {
  Setup s(drive);
  int flags = static_cast<int>(s.f.Count("ItemType: Flag placed"));
  if (s.f.car() == nullptr || flags != (drive ? 3 : 2)) {
    state.SkipWithError("set-up failed: the car and flags were not placed");
    for (auto _ : state) {
    }
    return;
  }
  Vector3 start = s.f.car()->transform().position();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    s.f.app.Frame(1.0f / 60);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  Vector3 end = s.f.car()->transform().position();
  state.counters["car_moved_m"] = Vector3::Distance(start, end);
  state.counters["car_height"] = end.y;
}

}  // namespace

BENCHMARK_CAPTURE(BM_CarGameFrame, placing, false)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_CarGameFrame, driving, true)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);
BENCHMARK_MAIN();

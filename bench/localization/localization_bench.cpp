// Positioning-service benchmarks, measured in Release:
//   BM_LocalizeThroughService  one localize request over HTTP to a VpsServer on 127.0.0.1, as a
//                              device sends it (ORB features of its camera picture), answered
//                              from the living room's sofa map
//   BM_LocalizeEmbedded        the same request handled by the service embedded in the process
//   BM_BuildMap                building the sofa map from the environment
// Goal: median under 100 ms and p99 under 300 ms per request through the service. The summary
// after the table prints both, and each map's size on disk per mapped place.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "arplatform/localization/vps_client.h"
#include "arplatform/localization/vps_map_builder.h"
#include "arplatform/localization/vps_server.h"
#include "arplatform/localization/vps_service.h"
#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/world.h"
#include "arplatform/vision/camera_image.h"

using namespace arplatform;
using namespace arplatform::localization;
using Clock = std::chrono::steady_clock;

namespace {

std::map<std::string, std::vector<double>> g_latencies;  // milliseconds, by benchmark

const sim::MappedPlace& Place(const std::string& identifier) {
  for (const auto& place : sim::World::Default()->description().places)
    if (place.identifier == identifier) return place;
  std::fprintf(stderr, "the living room has no place %s\n", identifier.c_str());
  std::abort();
}

std::shared_ptr<VpsService> SofaService() {
  static auto service = [] {
    auto s = std::make_shared<VpsService>();
    s->AddMap(MapOfPlace(sim::World::Default(), "living_room_sofa"));
    return s;
  }();
  return service;
}

// Request bodies from a few phone poses facing the sofa, as the attempt component sends them.
const std::vector<std::string>& Requests() {
  static const std::vector<std::string> bodies = [] {
    std::vector<std::string> out;
    const std::vector<sim::CameraPose> poses = {
        {{-0.3f, 1.4f, 0.9f}, 0, 10}, {{0.6f, 1.3f, 1.0f}, -35, 15}, {{-1.2f, 1.6f, 1.2f}, 40, 20},
        {{-0.2f, 1.4f, 0.6f}, -4, 27}};
    for (const auto& pose : poses) {
      LocalizeRequest r;
      r.mapIdentifier = "living_room_sofa";
      r.intrinsics = vision::PinholeIntrinsics::FromVerticalFov(62.0f, 360, 640);
      vision::CameraImage image;
      vision::RenderCameraImage(*sim::World::Default(), pose.matrix(), r.intrinsics, image, false);
      r.features = vision::ExtractFeatures(image.gray.data(), 360, 640);
      out.push_back(EncodeLocalizeRequest(r));
    }
    return out;
  }();
  return bodies;
}

template <typename Call>
void Measure(benchmark::State& state, const char* name, Call call) {
  const auto& bodies = Requests();
  auto& latencies = g_latencies[name];
  size_t i = 0, localized = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    VpsCallResult result = call(bodies[i++ % bodies.size()]);
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (result.kind != VpsCallResult::Kind::Answered) {
      state.SkipWithError(result.error.c_str());
      return;
    }
    localized += result.response.localized ? 1 : 0;
  }
  state.counters["localized"] = benchmark::Counter(static_cast<double>(localized) / std::max<size_t>(1, i));
}

void BM_LocalizeThroughService(benchmark::State& state) {
  VpsServer server(SofaService(), {.bindAddress = "127.0.0.1", .port = 0});
  std::string error;
  if (!server.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  VpsEndpoint endpoint{"127.0.0.1", server.Port()};
  VpsHttpCall call;
  Measure(state, "through the service",
          [&](const std::string& body) { return call.Localize(endpoint, body, 10.0); });
  server.Stop();
}
BENCHMARK(BM_LocalizeThroughService)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

void BM_LocalizeEmbedded(benchmark::State& state) {
  auto service = SofaService();
  Measure(state, "embedded", [&](const std::string& body) {
    VpsReply reply = service->Handle("POST", "/v1/localize", body);
    return ReadVpsReply(reply.status, reply.body);
  });
}
BENCHMARK(BM_LocalizeEmbedded)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

void BM_BuildMap(benchmark::State& state) {
  for (auto _ : state) {
    VpsMap map = BuildVpsMap(*sim::World::Default(), Place("living_room_sofa"));
    benchmark::DoNotOptimize(map.points.data());
  }
}
BENCHMARK(BM_BuildMap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[k];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nLocalization latency per request (goal: median < 100 ms, p99 < 300 ms)\n");
  for (const auto& [name, v] : g_latencies)
    std::printf("  %-20s median %7.1f ms   p99 %7.1f ms   (%zu requests)\n", name.c_str(), Percentile(v, 0.5),
                Percentile(v, 0.99), v.size());
  std::printf("Map size on disk per mapped place\n");
  for (const auto& place : sim::World::Default()->description().places) {
    auto map = MapOfPlace(sim::World::Default(), place.identifier);
    std::printf("  %-20s %8zu points  %9zu bytes\n", place.identifier.c_str(), map->size(), EncodeVpsMap(*map).size());
  }
  return 0;
}

// Shared-AR benchmarks: what one device's frame costs in a session of 9 phones (itself and 8
// peers), and what its pose stream costs on the wire.
//   BM_PoseFrameWith8Peers   each of 9 devices steps its colocalizer (the alignment check of a
//                            client with 64 map points in view), encodes and broadcasts its pose
//                            over the in-process hub, then pumps and decodes the 8 poses it got;
//                            the time is reported per device frame.
//   BM_AlignmentFit          the rigid fit of a client's matches (30 points), run once when it localizes.
// Budgets printed after the table: 0.2 ms per device frame, 2 KB/s per peer for poses at 30 Hz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "arplatform/net/frame_codec.h"
#include "arplatform/net/networking_service.h"
#include "arplatform/sharedar/colocalizer.h"
#include "arplatform/sharedar/rigid_alignment.h"
#include "arplatform/sharedar/shared_ar_messages.h"

using namespace arplatform;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

namespace {

constexpr int kDevices = 9;
double g_frameMs = 0.0;

std::vector<MapPoint> ObjectPoints(int count) {
  std::vector<MapPoint> points;
  for (int i = 0; i < count; ++i)
    points.push_back({static_cast<uint32_t>(i + 1),
                      {-0.1f + 0.025f * (i % 8), -0.08f + 0.025f * (i / 8), 2.0f + 0.01f * (i % 3)}});
  return points;
}

struct Device {
  std::unique_ptr<net::NetworkingService> service;
  std::shared_ptr<net::NetworkingSession> session;
  std::unique_ptr<Colocalizer> colocalizer;
  engine::Subscription sub;
  int decoded = 0;
};

void BM_PoseFrameWith8Peers(benchmark::State& state) {
  static SharedARSettings settings;
  settings.stabilizingSeconds = 1e9f;  // stays in the alignment check for the whole run
  auto hub = net::NetworkHub::Create();
  std::vector<Device> devices(kDevices);
  auto points = ObjectPoints(64);
  for (auto& d : devices) {
    d.service = std::make_unique<net::NetworkingService>(hub, nullptr);
    d.session = d.service->Create();
    d.session->Join("bench-room");
    d.colocalizer = std::make_unique<Colocalizer>(settings);
    d.colocalizer->Connect(false);
    d.colocalizer->SetHostMap(points);
    d.colocalizer->StartFromExternalAlignment();
    d.sub = d.session->PlatformDataReceived().Subscribe([&d](const net::PeerDataReceivedArgs& a) {
      Matrix4x4 pose;
      std::string error;
      if (a.tag == kSharedARPoseTag && DecodePoseMessage(a.data, pose, error)) ++d.decoded;
    });
    for (auto& other : devices)
      if (other.service) other.service->Pump();
  }
  for (int i = 0; i < 5; ++i)
    for (auto& d : devices) d.service->Pump();

  double t = 0.0;
  for (auto _ : state) {
    t += 1.0 / 60.0;
    Matrix4x4 camera = Matrix4x4::TRS({0.2f * static_cast<float>(std::sin(t)), 0, 0}, Quaternion::identity(), Vector3::one());
    for (auto& d : devices) {
      d.colocalizer->Step(1.0 / 60.0, camera, points);
      auto bytes = EncodePoseMessage(camera);
      d.session->SendPlatformData(kSharedARPoseTag, bytes, {}, net::Channel::UnreliableOrdered);
    }
    for (auto& d : devices) d.service->Pump();
  }
  int decoded = 0;
  for (auto& d : devices) decoded += d.decoded;
  state.counters["poses_decoded_per_device_frame"] =
      static_cast<double>(decoded) / (static_cast<double>(state.iterations()) * kDevices);
  state.SetItemsProcessed(state.iterations() * kDevices);
}
BENCHMARK(BM_PoseFrameWith8Peers)->Unit(benchmark::kMicrosecond);

void BM_AlignmentFit(benchmark::State& state) {
  Matrix4x4 truth = Matrix4x4::TRS({3, 0, -1}, Quaternion::Euler(0, 70, 0), Vector3::one());
  std::vector<PointPair> pairs;
  for (const MapPoint& p : ObjectPoints(30)) pairs.push_back({p.position, truth.MultiplyPoint3x4(p.position)});
  RigidFit fit;
  for (auto _ : state) benchmark::DoNotOptimize(FitRigidTransform(pairs, fit));
}
BENCHMARK(BM_AlignmentFit)->Unit(benchmark::kMicrosecond);

// Relay bytes of one pose to one peer: the delivery frame that peer's link carries (payload and
// the frame around it; ENet's own headers come on top).
size_t RelayPoseBytes() {
  net::DataDelivery delivery;
  delivery.tag = kSharedARPoseTag;
  delivery.channel = net::Channel::UnreliableOrdered;
  delivery.flags = net::kFlagPlatform;
  delivery.payload = EncodePoseMessage(Matrix4x4::identity());
  return net::EncodeFrame(net::ServerMessage{delivery}).size();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  struct Capture : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& r : runs)
        if (r.benchmark_name().find("BM_PoseFrameWith8Peers") == 0 && r.iterations > 0)
          g_frameMs = r.GetAdjustedRealTime() / 1000.0 / kDevices;  // microseconds per 9 frames → ms per frame
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double payload = static_cast<double>(kSharedARPoseSize) * 30.0;
  const double wire = static_cast<double>(RelayPoseBytes()) * 30.0;
  std::printf("\nPose broadcasting and alignment with 8 peers: %.4f ms per device frame (budget 0.2 ms) %s\n",
              g_frameMs, g_frameMs <= 0.2 ? "OK" : "OVER");
  // ENet adds a 4-byte protocol header and an 8-byte unreliable-send command to each packet.
  const double enet = wire + 12.0 * 30.0;
  std::printf("Poses at 30 Hz per peer: %.0f B/s of payload, %.0f B/s in relay frames, %.0f B/s with ENet's headers "
              "(budget 2048 B/s) %s\n",
              payload, wire, enet, enet <= 2048.0 ? "OK" : "OVER");
  benchmark::Shutdown();
  return 0;
}

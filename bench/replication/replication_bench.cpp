// Replication costs between two devices on the in-process hub.
//
// BM_ThreeTransformsAt60Hz: three moving objects replicated by position every frame (as the
// replicated Pong game's paddles and ball travel), against the same three positions sent as raw
// 12-byte vector messages, one message each (as the hand-made game sends its ball). Counters:
// bytes per second of payload and of relay frames (payload plus the per-message frame the relay
// protocol adds), and their ratios (goal: framed ratio <= 1.5).
//
// BM_FlushHundredFields: the cost of one frame's Flush with 100 networked vector fields, all
// changed (every value queued and sent) or none changed (goal: <= 0.1 ms per flush).
#include <benchmark/benchmark.h>

#include "arplatform/net/frame_codec.h"
#include "arplatform/net/network_hub.h"
#include "arplatform/net/networking_service.h"
#include "arplatform/net/replication_authority.h"
#include "arplatform/net/replication_field.h"
#include "arplatform/net/replication_session.h"
#include "arplatform/net/replication_transform.h"
#include "engine/scene/application.h"

using namespace arplatform::net;
using engine::Vector3;

namespace {

struct Pair {
  Pair() {
    sa->Join("BENCH");
    a.Pump();
    sb->Join("BENCH");
    for (int i = 0; i < 2; ++i) Pump();
    ra = std::make_unique<ReplicationSession>(sa, 19244, &log);
    rb = std::make_unique<ReplicationSession>(sb, 19244, &log);
    ga = &ra->CreateGroup(4321);
    gb = &rb->CreateGroup(4321);
    authA = std::make_unique<GreedyAuthorityReplicator>(*ga, "auth");
    authB = std::make_unique<GreedyAuthorityReplicator>(*gb, "auth");
    authA->TryClaimRole(Role::Authority);
    authB->TryClaimRole(Role::Observer);
    for (int i = 0; i < 4; ++i) Frame();
  }
  void Pump() {
    a.Pump();
    b.Pump();
  }
  void Frame() {
    ra->Flush();
    rb->Flush();
    Pump();
  }
  engine::Log log;
  std::shared_ptr<NetworkHub> hub = NetworkHub::Create();
  NetworkingService a{hub, &log}, b{hub, &log};
  std::shared_ptr<NetworkingSession> sa = a.Create(), sb = b.Create();
  std::unique_ptr<ReplicationSession> ra, rb;
  NetworkGroup *ga = nullptr, *gb = nullptr;
  std::unique_ptr<GreedyAuthorityReplicator> authA, authB;
};

// Bytes the relay protocol adds to one broadcast message of `flags`.
size_t FrameOverhead(uint8_t flags) {
  DataRequest r;
  r.slot = 1;
  r.flags = flags;
  r.tag = 19244;
  return EncodeFrame(ClientMessage{r}).size();
}

void BM_ThreeTransformsAt60Hz(benchmark::State& state) {
  Pair pair;
  engine::Application appA, appB;
  for (auto* app : {&appA, &appB}) {
    app->AddSceneToBuild("S.scene", [](engine::Scene&) {});
    app->LoadScene(0);
    app->Frame(0);
  }
  std::vector<std::unique_ptr<TransformReplicator>> senders, receivers;
  std::vector<engine::GameObject*> objects;
  for (int i = 0; i < 3; ++i) {
    const std::string id = "netTransform" + std::to_string(i);
    objects.push_back(appA.CreateObject(id));
    senders.push_back(std::make_unique<TransformReplicator>(
        *pair.ga, id, *objects.back(), TransformParts::Position,
        pair.authA->AuthToObserverDescriptor(Channel::UnreliableUnordered)));
    receivers.push_back(std::make_unique<TransformReplicator>(
        *pair.gb, id, *appB.CreateObject(id), TransformParts::Position,
        pair.authB->AuthToObserverDescriptor(Channel::UnreliableUnordered)));
  }
  for (int i = 0; i < 4; ++i) pair.Frame();
  const auto before = pair.ra->stats();
  uint64_t frames = 0;
  for (auto _ : state) {
    const float t = static_cast<float>(frames++) / 60.0f;
    for (int i = 0; i < 3; ++i) objects[i]->transform().position({std::sin(t + i), 0.0f, std::cos(t * 0.7f + i)});
    pair.Frame();
  }
  const auto after = pair.ra->stats();
  const double seconds = static_cast<double>(frames) / 60.0;
  const double payload = static_cast<double>(after.bytesSent - before.bytesSent);
  const double messages = static_cast<double>(after.messagesSent - before.messagesSent);
  const double framed = payload + messages * static_cast<double>(FrameOverhead(kFlagBroadcast | kFlagPlatform));
  // The same positions as raw vectors: three 12-byte messages a frame.
  const double rawPayload = 3.0 * 12.0 * static_cast<double>(frames);
  const double rawFramed = rawPayload + 3.0 * static_cast<double>(frames) * static_cast<double>(FrameOverhead(kFlagBroadcast));
  state.counters["replication_payload_Bps"] = payload / seconds;
  state.counters["replication_framed_Bps"] = framed / seconds;
  state.counters["raw_payload_Bps"] = rawPayload / seconds;
  state.counters["raw_framed_Bps"] = rawFramed / seconds;
  state.counters["payload_ratio"] = payload / rawPayload;
  state.counters["framed_ratio"] = framed / rawFramed;
}
BENCHMARK(BM_ThreeTransformsAt60Hz)->Iterations(3600);

void BM_FlushHundredFields(benchmark::State& state) {
  const bool changing = state.range(0) != 0;
  Pair pair;
  std::vector<std::unique_ptr<NetworkedField<Vector3>>> fields, mirrors;
  for (int i = 0; i < 100; ++i) {
    const std::string id = "field" + std::to_string(i);
    fields.push_back(std::make_unique<NetworkedField<Vector3>>(
        *pair.ga, id, pair.authA->AuthToObserverDescriptor(Channel::ReliableUnordered)));
    mirrors.push_back(std::make_unique<NetworkedField<Vector3>>(
        *pair.gb, id, pair.authB->AuthToObserverDescriptor(Channel::ReliableUnordered)));
  }
  for (int i = 0; i < 4; ++i) pair.Frame();
  float v = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (changing) {
      v += 1.0f;
      for (auto& f : fields) f->SetValue(Vector3{v, 0, 0});
    }
    state.ResumeTiming();
    pair.ra->Flush();
    state.PauseTiming();
    pair.Pump();  // the receiver takes its messages outside the timed part
    state.ResumeTiming();
  }
  state.SetLabel(changing ? "all 100 changed" : "none changed");
}
BENCHMARK(BM_FlushHundredFields)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

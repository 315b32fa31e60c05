// Relay benchmarks on loopback, measured in Release:
//   BM_DirectEnetRoundTrip  12 bytes A → B → A between two ENet hosts (the baseline)
//   BM_RelayRoundTrip       12 bytes A → relay → B → relay → A between two devices
//   BM_RelayLoad            100 sessions × 2 peers, each sending 60 reliable messages per second
// Goal: relay round trip ≤ 1.2 × direct + 0.5 ms (p50 and p99), and the load with no loss on the
// reliable channels; the summary after the table prints both and the relay thread's CPU share.
// The load lasts 60 s unless --load-seconds=N or TORV_RELAY_LOAD_SECONDS=N says otherwise.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "arplatform/net/enet_support.h"
#include "arplatform/net/networking_service.h"
#include "arplatform/net/relay.h"

using namespace arplatform::net;
using Clock = std::chrono::steady_clock;

namespace {

double g_loadSeconds = 60.0;
// Each round-trip benchmark assigns its whole sample list at its end, so a repeated run replaces
// the earlier one, and a benchmark that was filtered out or skipped leaves no entry for
// PrintSummary to find.
std::map<std::string, std::vector<double>> g_roundTrips;  // microseconds, by benchmark
struct LoadResult {
  double seconds = 0;
  // The sent, received and lost counts cover both reliable channels together, while outOfOrder is
  // judged on ReliableOrdered alone.
  uint64_t sent = 0, received = 0, lost = 0, outOfOrder = 0;
  double relayCpuShare = 0;
  size_t peers = 0;
};
// Stays empty unless BM_RelayLoad gets past its joins and finishes, which is how PrintSummary
// knows whether there is a load to report.
std::optional<LoadResult> g_load;

// Takes the samples by value because it sorts them, so the caller's list keeps its order. The
// index is p times the count, rounded down: 3000 samples give index 1500 for p50 and 2970 for p99.
// The clamp matters when p is 1, where the index would be one past the end. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void Report(benchmark::State& state, const std::vector<double>& samples) {
  state.counters["p50_us"] = Percentile(samples, 0.50);
  state.counters["p99_us"] = Percentile(samples, 0.99);
}

// The process id in the name keeps two runs at the same time from sharing a database file.
std::string TempDatabase(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()) + ".sqlite3"))
      .string();
}

// SQLite in write-ahead mode keeps "-wal" and "-shm" files beside the database, so all three names
// are tried. Removing a name that doesn't exist merely fails, and the result is ignored.
void RemoveDatabase(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

// Client and server are both serviced by this one thread with a zero timeout, so the baseline has
// no thread switch and no sleep in it.
void BM_DirectEnetRoundTrip(benchmark::State& state) {
  EnsureEnetInitialized();
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = 0;
  ENetHost* server = enet_host_create(&address, 1, kEnetChannelCount, 0, 0);
  ENetHost* client = enet_host_create(nullptr, 1, kEnetChannelCount, 0, 0);
  ENetAddress bound{};
  // Port 0 lets the system pick a free port, so the real one must be read back from the socket
  // before the client can connect to it.
  enet_socket_get_address(server->socket, &bound);
  address.port = bound.port;
  ENetPeer* toServer = enet_host_connect(client, &address, kEnetChannelCount, 0);
  ENetEvent event;
  bool clientUp = false, serverUp = false;
  // The handshake needs packets from both sides, so the two hosts are serviced in turn until each
  // has seen its own connect event.
  while (!clientUp || !serverUp) {
    if (enet_host_service(client, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) clientUp = true;
    if (enet_host_service(server, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) serverUp = true;
  }
  const uint8_t message[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    SendFrame(toServer, Channel::ReliableOrdered, message);
    // ENet only queues a sent packet until the host is serviced or flushed; flushing puts it on
    // the wire at once.
    enet_host_flush(client);
    bool back = false;
    while (!back) {
      if (enet_host_service(server, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
        SendFrame(event.peer, Channel::ReliableOrdered, std::span(event.packet->data, event.packet->dataLength));
        // A received packet belongs to the receiver and must be destroyed here, but only after
        // SendFrame has read the bytes that the span points to.
        enet_packet_destroy(event.packet);
        enet_host_flush(server);
      }
      if (enet_host_service(client, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(event.packet);
        back = true;
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e6);
  }
  Report(state, samples);
  g_roundTrips["direct"] = samples;
  enet_peer_disconnect_now(toServer, 0);
  enet_host_flush(client);
  enet_host_destroy(client);
  enet_host_destroy(server);
}

std::unique_ptr<Relay> StartRelay(const std::string& db) {
  RelayOptions options;
  options.bindAddress = "127.0.0.1";
  options.port = 0;
  options.databasePath = db;
  options.maxConnections = 512;
  // Every simulated device connects from 127.0.0.1, so the per-address cap (32 by default, there
  // against one host's floods) would refuse all but the first 32 of BM_RelayLoad's 200.
  options.maxConnectionsPerAddress = options.maxConnections;
  auto relay = std::make_unique<Relay>(options);
  std::string error;
  if (!relay->Start(error)) {
    std::fprintf(stderr, "relay did not start: %s\n", error.c_str());
    return nullptr;
  }
  return relay;
}

// The relay must already be started, since it was asked for port 0 and Port() has to give the port
// it really got.
RelayClientOptions ClientOf(const Relay& relay) {
  RelayClientOptions o;
  o.port = relay.Port();
  return o;
}

void BM_RelayRoundTrip(benchmark::State& state) {
  const std::string db = TempDatabase("bench-relay-rtt");
  auto relay = StartRelay(db);
  if (!relay) {
    state.SkipWithError("relay did not start");
    return;
  }
  engine::Log quiet;
  NetworkingService a(ClientOf(*relay), &quiet), b(ClientOf(*relay), &quiet);
  auto sa = a.Create(), sb = b.Create();
  sa->Join("rtt");
  while (!sa->IsConnected()) a.Pump();
  sb->Join("rtt");
  // Both conditions are needed: b must be connected before its Self() is used as the target, and a
  // must have seen b join before it sends.
  while (!sb->IsConnected() || sa->OtherPeers().empty()) {
    a.Pump();
    b.Pump();
  }
  // The echo runs inside b.Pump() and the arrival callback inside a.Pump(), so the timing loop
  // below has to pump both devices for a message to come back.
  auto echo = sb->PeerDataReceived().Subscribe(
      [&](const PeerDataReceivedArgs& m) { sb->SendDataToPeer(m.tag, m.data, m.peer, Channel::ReliableOrdered); });
  bool back = false;
  auto arrived = sa->PeerDataReceived().Subscribe([&](const PeerDataReceivedArgs&) { back = true; });
  const uint8_t message[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Peer target = sb->Self();
  std::vector<double> samples;
  for (auto _ : state) {
    back = false;
    const auto start = Clock::now();
    sa->SendDataToPeer(1, message, target, Channel::ReliableOrdered);
    while (!back) {
      b.Pump();
      a.Pump();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e6);
  }
  Report(state, samples);
  g_roundTrips["relay"] = samples;
  relay->Stop();
  RemoveDatabase(db);
}

void BM_RelayLoad(benchmark::State& state) {
  constexpr int kSessions = 100;
  constexpr int kRate = 60;
  const std::string db = TempDatabase("bench-relay-load");
  auto relay = StartRelay(db);
  if (!relay) {
    state.SkipWithError("relay did not start");
    return;
  }
  engine::Log quiet;
  std::vector<std::unique_ptr<NetworkingService>> devices;
  std::vector<std::shared_ptr<NetworkingSession>> sessions;
  // received[d][channel]: messages device d got; lastSeen for the order check of ReliableOrdered.
  std::vector<std::array<uint64_t, 2>> received(2 * kSessions, {0, 0});
  // Sequence numbers start at 1, so a starting value of 0 lets the first message pass the order
  // check.
  std::vector<uint32_t> lastOrdered(2 * kSessions, 0);
  uint64_t outOfOrder = 0;
  engine::SubscriptionSet subs;
  for (int i = 0; i < 2 * kSessions; ++i) {
    devices.push_back(std::make_unique<NetworkingService>(ClientOf(*relay), &quiet));
    sessions.push_back(devices.back()->Create());
    // The index is captured by value because the loop changes it; the counters are captured by
    // reference, so these subscriptions must end before the counters do.
    subs.Add(sessions.back()->PeerDataReceived().Subscribe([&, i](const PeerDataReceivedArgs& m) {
      // Rebuilds the big-endian number the send loop writes: 300 travels as 0, 0, 1, 44 and comes
      // back as 256 + 44.
      const uint32_t seq = uint32_t(m.data[0]) << 24 | uint32_t(m.data[1]) << 16 | uint32_t(m.data[2]) << 8 | m.data[3];
      if (m.channel == Channel::ReliableOrdered) {
        // A repeated number counts as out of order too. A gap doesn't, because this channel
        // carries only every second number (1, 3, 5 and so on); missing messages show up in the
        // lost count instead.
        if (seq <= lastOrdered[i]) ++outOfOrder;
        lastOrdered[i] = seq;
        ++received[i][0];
      } else {
        ++received[i][1];
      }
    }));
    // Neighbouring devices share a session: 0 and 1 join "load-0", 198 and 199 join "load-99".
    sessions.back()->Join("load-" + std::to_string(i / 2));
  }
  auto pumpAll = [&] {
    for (auto& d : devices) d->Pump();
  };
  auto allConnected = [&] {
    // Exactly one other peer means both halves of a pair see each other. The expected count relies
    // on this, as each broadcast is then owed exactly one delivery.
    return std::all_of(sessions.begin(), sessions.end(), [](const auto& s) { return s->OtherPeers().size() == 1; });
  };
  const auto joinDeadline = Clock::now() + std::chrono::seconds(20);
  while (!allConnected() && Clock::now() < joinDeadline) {
    pumpAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!allConnected()) {
    state.SkipWithError("not every device joined");
    return;
  }

  LoadResult result;
  result.peers = sessions.size();
  std::vector<std::array<uint64_t, 2>> sent(2 * kSessions, {0, 0});
  for (auto _ : state) {
    const double cpuBefore = relay->Stats().cpuSeconds;
    const auto start = Clock::now();
    const auto tick = std::chrono::nanoseconds(1'000'000'000 / kRate);
    const long ticks = std::lround(g_loadSeconds * kRate);
    for (long t = 0; t < ticks; ++t) {
      // Even ticks on ReliableOrdered, odd ones on ReliableUnordered: 60 messages per second each.
      const Channel channel = t % 2 == 0 ? Channel::ReliableOrdered : Channel::ReliableUnordered;
      const uint32_t seq = static_cast<uint32_t>(t + 1);
      const uint8_t payload[12] = {uint8_t(seq >> 24), uint8_t(seq >> 16), uint8_t(seq >> 8), uint8_t(seq)};
      for (size_t d = 0; d < sessions.size(); ++d) {
        sessions[d]->BroadcastData(7, payload, channel);
        ++sent[d][channel == Channel::ReliableOrdered ? 0 : 1];
      }
      // Deadlines are counted from the start rather than from the previous tick, so a late tick
      // shortens the next wait instead of slowing the whole run.
      const auto next = start + tick * (t + 1);
      while (Clock::now() < next) {
        pumpAll();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }
    // Taken before the drain, so neither the reported time nor the CPU share includes the wait for
    // the last messages.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    result.relayCpuShare = (relay->Stats().cpuSeconds - cpuBefore) / wall;
    result.seconds = wall;
    auto delivered = [&] {
      uint64_t n = 0;
      for (auto& r : received) n += r[0] + r[1];
      return n;
    };
    uint64_t expected = 0;
    for (auto& s : sent) expected += s[0] + s[1];
    const auto drainDeadline = Clock::now() + std::chrono::seconds(5);
    // Messages still under way get up to 5 s to arrive; whatever is missing after that is counted
    // as lost.
    while (delivered() < expected && Clock::now() < drainDeadline) {
      pumpAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    result.sent = expected;
    result.received = delivered();
    // The counts are unsigned, so the comparison keeps the subtraction from wrapping if more
    // arrived than was sent.
    result.lost = expected > result.received ? expected - result.received : 0;
    result.outOfOrder = outOfOrder;
    state.SetIterationTime(wall);
  }
  state.counters["sent"] = static_cast<double>(result.sent);
  state.counters["lost_reliable"] = static_cast<double>(result.lost);
  state.counters["relay_cpu_pct"] = 100.0 * result.relayCpuShare;
  g_load = result;
  // The callbacks refer to locals of this function, so they go first, then the sessions, then the
  // services that created them. The relay stops before its database files are deleted.
  subs.Clear();
  sessions.clear();
  devices.clear();
  relay->Stop();
  RemoveDatabase(db);
}

BENCHMARK(BM_DirectEnetRoundTrip)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayRoundTrip)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
// One iteration is the whole load, whose length comes from g_loadSeconds. The received counters
// are not reset between iterations, so a second one would start with the first one's deliveries.
BENCHMARK(BM_RelayLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The round-trip lines need both benchmarks, so a filter that leaves one out drops the comparison.
// Samples are in microseconds, hence 500 for the 0.5 ms allowance: a direct p50 of 50 us sets a
// goal of 560 us.
void PrintSummary() {
  if (g_roundTrips.count("direct") != 0 && g_roundTrips.count("relay") != 0) {
    const auto& direct = g_roundTrips["direct"];
    const auto& relay = g_roundTrips["relay"];
    for (double p : {0.50, 0.99}) {
      const double d = Percentile(direct, p), r = Percentile(relay, p);
      const double goal = 1.2 * d + 500.0;
      std::printf("round trip p%02.0f: direct %.1f us, relay %.1f us, ratio %.2f, goal <= %.1f us: %s\n", p * 100, d, r,
                  r / d, goal, r <= goal ? "met" : "MISSED");
    }
  }
  if (g_load) {
    const LoadResult& l = *g_load;
    std::printf(
        "relay load: %zu peers in %zu sessions, 60 msg/s each for %.1f s: sent %llu, received %llu, "
        "reliable lost %llu, out of order %llu: %s; relay CPU share %.1f%% of one core\n",
        l.peers, l.peers / 2, l.seconds, static_cast<unsigned long long>(l.sent),
        static_cast<unsigned long long>(l.received), static_cast<unsigned long long>(l.lost),
        static_cast<unsigned long long>(l.outOfOrder), l.lost == 0 && l.outOfOrder == 0 ? "no loss" : "LOSS",
        100.0 * l.relayCpuShare);
  }
}

}  // namespace

// The environment variable is read first and the flag afterwards, so the flag wins when both are
// given. The flag is left out of the arguments passed on, because ReportUnrecognizedArguments
// would otherwise reject it and end the run.
int main(int argc, char** argv) {
  if (const char* env = std::getenv("TORV_RELAY_LOAD_SECONDS")) g_loadSeconds = std::atof(env);
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--load-seconds=", 15) == 0) {
      g_loadSeconds = std::atof(argv[i] + 15);
    } else {
      args.push_back(argv[i]);
    }
  }
  // Written as a negation so that NaN is caught along with zero and negative values. Text that
  // isn't a number reads as 0 and so also falls back to 60 s.
  if (!(g_loadSeconds > 0)) g_loadSeconds = 60.0;
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}

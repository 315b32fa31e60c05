// The relay under a denial-of-service flood, on loopback, measured in Release:
//   BM_StoreUnderFlood  a legitimate device stores a value and waits for its acknowledgement
//                       while, from other addresses, 1,100 forged connect datagrams arrive every
//                       3 s from one socket and one machine holds as many idle connections as
//                       it may (and keeps trying for more)
//   BM_StoreQuiet       the same store with no flood (the baseline)
// Goal: under the flood the store is acknowledged within 50 ms (p50 and p99, the counters).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "arplatform/net/networking_service.h"
#include "arplatform/net/raw_relay_client.h"
#include "arplatform/net/relay.h"
#include "arplatform/net/test_support.h"

using namespace arplatform::net;
using Clock = std::chrono::steady_clock;

namespace {

// Forged connects from 127.0.0.3 and idle connections from 127.0.0.2, on a thread of its own.
class Flood {
 public:
  explicit Flood(uint16_t port) : _port(port), _thread([this] { Run(); }) {}
  ~Flood() {
    _stop = true;
    _thread.join();
  }

 private:
  void Run() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.3", &from.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(_port);
    bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    std::mt19937 random(9);
    std::vector<std::unique_ptr<testing::RawClient>> idle;
    auto next = Clock::now();
    while (!_stop) {
      if (Clock::now() >= next) {
        for (int i = 0; i < 1100; ++i) {
          const auto datagram = testing::ForgedConnect(random());
          sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        // Idle connections, replaced as the relay drops them: far more than it lets in.
        if (idle.size() < 200)
          idle.push_back(std::make_unique<testing::RawClient>(_port, kProtocolVersion, "127.0.0.2"));
        next += std::chrono::seconds(3);
      }
      for (auto& c : idle) c->Service();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fd);
  }

  uint16_t _port;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void StoreLatency(benchmark::State& state, bool flood) {
  testing::TempDir dir;
  RelayOptions options;
  options.bindAddress = "127.0.0.1";
  options.port = 0;
  options.databasePath = dir.File("flood.sqlite3");
  Relay relay(options);
  std::string error;
  if (!relay.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::unique_ptr<Flood> attacker;
  if (flood) {
    attacker = std::make_unique<Flood>(relay.Port());
    std::this_thread::sleep_for(std::chrono::seconds(1));  // let the flood fill what it can
  }
  RelayClientOptions client;
  client.port = relay.Port();
  NetworkingService device(client);
  auto session = device.Create();
  uint32_t acknowledged = 0;
  auto kv = session->PersistentKeyValueUpdated().Subscribe([&](const KeyValueUpdatedArgs&) { ++acknowledged; });
  session->Join("FLOOD");
  if (!testing::PumpUntil({&device}, [&] { return session->IsConnected(); })) {
    state.SkipWithError("the legitimate device could not join");
    return;
  }
  std::vector<double> ms;
  uint8_t value[4] = {};
  for (auto _ : state) {
    const uint32_t want = acknowledged + 1;
    value[0]++;
    const auto start = Clock::now();
    session->StorePersistentKeyValue("k", value);
    while (acknowledged < want) {
      device.Pump();
      if (Clock::now() - start > std::chrono::seconds(5)) break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["p50_ms"] = Percentile(ms, 0.50);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
  state.counters["idle_dropped"] = static_cast<double>(relay.Stats().idleEvicted);
}

void BM_StoreQuiet(benchmark::State& state) { StoreLatency(state, false); }
void BM_StoreUnderFlood(benchmark::State& state) { StoreLatency(state, true); }

}  // namespace

BENCHMARK(BM_StoreQuiet)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreUnderFlood)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

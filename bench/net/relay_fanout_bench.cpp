// The relay beside a minimal ENet fan-out relay, on loopback: one session of M members (2, 8
// and 32), each sending 12-byte reliable messages to all the others at a steady rate. The
// minimal relay forwards each packet's bytes unchanged to every other connection (one ENet
// packet shared by all); the relay parses, checks, stamps and delivers them as its protocol
// says. Both serve the same traffic from their own thread; the figure is deliveries per second
// of that thread's CPU, and the ratio of the relay's to the minimal one's.
// Goal: the relay >= 0.95 x the minimal relay's deliveries per CPU second at every size.
// Usage: bench_relay_fanout [SECONDS]   (each run; default 3)
#include <enet/enet.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "arplatform/net/enet_support.h"
#include "arplatform/net/frame_codec.h"
#include "arplatform/net/relay.h"

using namespace arplatform::net;
using Clock = std::chrono::steady_clock;

namespace {

double ThreadCpuSeconds(pthread_t thread) {
  clockid_t clock;
  timespec t{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Forwards every packet of a connection to all other connections, as they are.
class MinimalRelay {
 public:
  MinimalRelay() {
    EnsureEnetInitialized();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    _host = enet_host_create(&address, 64, kEnetChannelCount, 0, 0);
    _port = _host->address.port;
    _thread = std::thread([this] { Loop(); });
  }
  ~MinimalRelay() {
    _stop = true;
    _thread.join();
    enet_host_destroy(_host);
  }
  uint16_t Port() const { return _port; }
  double CpuSeconds() { return ThreadCpuSeconds(_thread.native_handle()); }

 private:
  void Loop() {
    ENetEvent event;
    while (!_stop) {
      if (enet_host_service(_host, &event, 1) <= 0) continue;
      do {
        if (event.type == ENET_EVENT_TYPE_CONNECT) _peers.push_back(event.peer);
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          ENetPacket* out = enet_packet_create(event.packet->data, event.packet->dataLength, event.packet->flags);
          for (ENetPeer* p : _peers)
            if (p != event.peer) enet_peer_send(p, event.channelID, out);
          if (out->referenceCount == 0) enet_packet_destroy(out);
          enet_packet_destroy(event.packet);
        }
      } while (enet_host_check_events(_host, &event) > 0);
    }
  }

  ENetHost* _host;
  uint16_t _port;
  std::vector<ENetPeer*> _peers;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

struct Member {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  uint64_t received = 0;
  bool joined = false;
};

struct Result {
  double deliveriesPerCpuSecond = 0, deliveriesPerSecond = 0, sent = 0, delivered = 0;
};

// Connects M members (joining the session when `protocol`), then has each send `rate` messages a
// second for `seconds`, and counts what arrives. `cpu` reads the relay thread's CPU seconds.
template <class Cpu>
Result Drive(uint16_t port, int members, bool protocol, double rate, double seconds, Cpu cpu) {
  std::vector<Member> m(static_cast<size_t>(members));
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = port;
  for (auto& x : m) {
    x.host = enet_host_create(nullptr, 1, kEnetChannelCount, 0, 0);
    x.peer = enet_host_connect(x.host, &address, kEnetChannelCount, kProtocolVersion);
  }
  const std::vector<uint8_t> join = EncodeFrame(ClientMessage(JoinRequest{0, 0, {'f', 'a', 'n'}, {}}));
  DataRequest data;
  data.flags = kFlagBroadcast;
  data.payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<uint8_t> message = protocol ? EncodeFrame(ClientMessage(data)) : data.payload;
  auto service = [&](Member& x) {
    ENetEvent e;
    while (enet_host_service(x.host, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        if (protocol) {
          SendFrame(x.peer, Channel::ReliableOrdered, join);
        } else {
          x.joined = true;
        }
      } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        if (protocol && !x.joined) {
          auto decoded = DecodeServerFrame(std::span(e.packet->data, e.packet->dataLength));
          if (decoded && std::holds_alternative<Joined>(*decoded.message)) x.joined = true;
        } else if (x.joined) {
          ++x.received;
        }
        enet_packet_destroy(e.packet);
      }
    }
  };
  const auto setupEnd = Clock::now() + std::chrono::seconds(5);
  for (bool all = false; !all && Clock::now() < setupEnd;) {
    all = true;
    for (auto& x : m) {
      service(x);
      all = all && x.joined;
    }
  }
  // Let the join announcements settle, then count from zero.
  const auto settle = Clock::now() + std::chrono::milliseconds(200);
  while (Clock::now() < settle)
    for (auto& x : m) service(x);
  for (auto& x : m) x.received = 0;

  const double idleSeconds = 0.5;
  const double idleBefore = cpu();
  const auto idleEnd = Clock::now() + std::chrono::duration<double>(idleSeconds);
  while (Clock::now() < idleEnd)
    for (auto& x : m) service(x);
  const double idlePerSecond = (cpu() - idleBefore) / idleSeconds;

  // The members are spread over client threads, so the clients keep up with the relay.
  const size_t threads = std::min<size_t>(m.size(), 4);
  const double cpuBefore = cpu();
  const auto start = Clock::now();
  std::vector<uint64_t> sentBy(threads, 0);
  std::vector<std::thread> clients;
  for (size_t t = 0; t < threads; ++t)
    clients.emplace_back([&, t] {
      std::vector<Member*> mine;
      for (size_t i = t; i < m.size(); i += threads) mine.push_back(&m[i]);
      uint64_t sent = 0;
      for (;;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed >= seconds) break;
        const uint64_t due = static_cast<uint64_t>(elapsed * rate) * mine.size();
        for (size_t i = 0; sent < due; ++sent, i = (i + 1) % mine.size())
          SendFrame(mine[i]->peer, Channel::ReliableOrdered, message);
        for (Member* x : mine) {
          enet_host_flush(x->host);
          service(*x);
        }
      }
      sentBy[t] = sent;
    });
  for (auto& c : clients) c.join();
  uint64_t sent = 0;
  for (uint64_t n : sentBy) sent += n;
  // Drain what is still on its way.
  const auto drainEnd = Clock::now() + std::chrono::milliseconds(500);
  while (Clock::now() < drainEnd)
    for (auto& x : m) service(x);
  Result r;
  const double busySeconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpuSeconds = cpu() - cpuBefore - idlePerSecond * busySeconds;
  for (auto& x : m) r.delivered += static_cast<double>(x.received);
  r.sent = static_cast<double>(sent);
  r.deliveriesPerCpuSecond = cpuSeconds > 0 ? r.delivered / cpuSeconds : 0;
  r.deliveriesPerSecond = r.delivered / seconds;
  for (auto& x : m) {
    enet_peer_disconnect_now(x.peer, 0);
    enet_host_flush(x.host);
    enet_host_destroy(x.host);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 3.0;
  EnsureEnetInitialized();
  std::printf("Relay fan-out beside a minimal ENet relay (%.1f s a run, 12-byte reliable messages, medians of 3)\n",
              seconds);
  std::printf("  %-8s %14s %16s %16s %8s\n", "members", "deliveries/s", "minimal /CPU s", "relay /CPU s", "ratio");
  for (int members : {2, 8, 32}) {
    // About 100,000 deliveries a second whatever the size, which both relays and the links keep
    // up with; each thread's idle cost (measured with the members connected and silent) is taken
    // out, so what is compared is the work per delivery.
    const double rate = 100000.0 / (members * (members - 1));
    std::vector<double> minimalRates, ourRates, ratios;
    Result ours;
    for (int round = 0; round < 3; ++round) {
      Result minimal;
      {
        MinimalRelay relay;
        minimal = Drive(relay.Port(), members, false, rate, seconds, [&] { return relay.CpuSeconds(); });
      }
      {
        RelayOptions options;
        options.port = 0;
        options.databasePath = (std::filesystem::temp_directory_path() /
                                ("bench-fanout-" + std::to_string(::getpid()) + ".sqlite3"))
                                   .string();
        options.maxConnectionsPerAddress = options.maxConnections;
        Relay relay(options);
        std::string error;
        if (!relay.Start(error)) {
          std::fprintf(stderr, "relay did not start: %s\n", error.c_str());
          return 1;
        }
        ours = Drive(relay.Port(), members, true, rate, seconds, [&] { return relay.Stats().cpuSeconds; });
        relay.Stop();
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((options.databasePath + suffix).c_str());
      }
      if (ours.delivered < minimal.delivered * 0.999)
        std::printf("  (round %d: the relay delivered %.0f, the minimal one %.0f)\n", round, ours.delivered,
                    minimal.delivered);
      minimalRates.push_back(minimal.deliveriesPerCpuSecond);
      ourRates.push_back(ours.deliveriesPerCpuSecond);
      ratios.push_back(ours.deliveriesPerCpuSecond / minimal.deliveriesPerCpuSecond);
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    std::printf("  %-8d %14.0f %16.0f %16.0f %8.2f\n", members, ours.deliveriesPerSecond, median(minimalRates),
                median(ourRates), median(ratios));
  }
  std::printf("  goal: ratio >= 0.95 at every size\n");
  return 0;
}

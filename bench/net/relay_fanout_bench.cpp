// The relay's work per delivered message beside a minimal ENet fan-out relay's. The minimal
// relay forwards each packet's bytes unchanged to every other connection (one ENet packet shared
// by all); the relay parses, checks, stamps and delivers each message as its protocol says
// (docs/relay-protocol.md), one ENet packet per receiver (each connection's queue is bounded by
// what ENet holds for it).
//
// Each relay runs in a process of its own under callgrind, which counts the instructions of all
// its threads (the relay thread, and a main thread asleep on a pipe); the members are ENet
// clients in this process, outside valgrind. The figure is user-space instructions per delivery,
// the same whatever else the machine runs; the kernel's side of the sockets is left out (both
// relays receive and send the same commands, bundled by ENet). A second of silence with the
// members connected is counted first, and its rate times the busy window's length is taken off,
// so that per-second housekeeping (the minimal relay wakes every millisecond, the relay sweeps
// every 100 ms) is not counted as work per message.
//
// The traffic is in lock step, so that both relays see the same datagrams: one session of M
// members (2, 8 and 32); in every round each member queues K = ceil(64 / (M - 1)) reliable
// broadcast messages of 12 bytes and sends them in one go, and the next round starts once every
// member has received every delivery of the round and had every message acknowledged. Ten rounds
// warm up the links; the counted rounds deliver about 100,000 messages (400,000 with --native).
// Runs alternate between the two relays; the figures are medians, with the ratio's spread.
//
// Both ENet hosts have 64 peer slots (--slots N for another; the relay's default is 1,024): ENet
// walks every slot each time it sends, a cost per service call rather than per message.
//
// Usage: bench_relay_fanout [--runs N] [--slots N] [--native] [--profiles DIR]
//   --native    no valgrind: the relay process's CPU seconds (user + system, the kernel's socket
//               work included) per delivery, which machine load and clock speed make vary
//   --profiles  keeps each run's profiles in DIR (SIZE-KIND-RUN.callgrind.1 the silence,
//               .2 the rounds), for callgrind_annotate
// Goal: ratio (the minimal relay's work per delivery over the relay's) >= 0.95 at every size.
#include <enet/enet.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "arplatform/net/enet_support.h"
#include "arplatform/net/frame_codec.h"
#include "arplatform/net/relay.h"

using namespace arplatform::net;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

// Forwards every packet of a connection to all other connections, as they are.
class MinimalRelay {
 public:
  explicit MinimalRelay(size_t slots) {
    EnsureEnetInitialized();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    _host = enet_host_create(&address, slots, kEnetChannelCount, 0, 0);
    _port = _host->address.port;
    _thread = std::thread([this] { Loop(); });
  }
  ~MinimalRelay() {
    _stop = true;
    _thread.join();
    enet_host_destroy(_host);
  }
  uint16_t Port() const { return _port; }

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

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// The relay process: prints its port, then counts from "start" to "stop" (lines on standard
// input) and answers "stopped CPU_SECONDS"; stops at the end of its input.
int Serve(const std::string& kind, size_t slots) {
  std::optional<MinimalRelay> minimal;
  std::optional<Relay> relay;
  const std::string database =
      (std::filesystem::temp_directory_path() / ("bench-fanout-" + std::to_string(::getpid()) + ".sqlite3")).string();
  uint16_t port = 0;
  if (kind == "minimal") {
    minimal.emplace(slots);
    port = minimal->Port();
  } else {
    RelayOptions options;
    options.port = 0;
    options.databasePath = database;
    options.maxConnections = slots;
    relay.emplace(options);
    std::string error;
    if (!relay->Start(error)) {
      std::fprintf(stderr, "relay did not start: %s\n", error.c_str());
      return 1;
    }
    port = relay->Port();
  }
  std::printf("port %u\n", port);
  std::fflush(stdout);
  char line[64];
  double cpuAtStart = 0;
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (std::strncmp(line, "start", 5) == 0) {
      cpuAtStart = ProcessCpuSeconds();
      CALLGRIND_ZERO_STATS;
      std::printf("started\n");
    } else if (std::strncmp(line, "stop", 4) == 0) {
      CALLGRIND_DUMP_STATS;
      std::printf("stopped %.6f\n", ProcessCpuSeconds() - cpuAtStart);
    }
    std::fflush(stdout);
  }
  if (relay) relay->Stop();
  relay.reset();
  minimal.reset();
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((database + suffix).c_str());
  return 0;
}

// A relay process started by the driver, spoken to over two pipes.
class RelayProcess {
 public:
  RelayProcess(const std::string& kind, size_t slots, bool native, const std::string& countFile) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args;
    if (!native) args = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + countFile, "--log-file=/dev/null"};
    args.insert(args.end(), {self, "--serve", kind, std::to_string(slots)});
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    _in = fdopen(toChild[1], "w");
    _out = fdopen(fromChild[0], "r");
  }
  ~RelayProcess() {
    if (_in != nullptr) std::fclose(_in);
    if (_pid > 0) waitpid(_pid, nullptr, 0);
    if (_out != nullptr) std::fclose(_out);
  }
  bool Started() const { return _pid > 0 && _in != nullptr && _out != nullptr; }
  // Sends `command` and returns the answer line.
  std::string Ask(const char* command) {
    if (command != nullptr) {
      std::fprintf(_in, "%s\n", command);
      std::fflush(_in);
    }
    char line[128];
    return std::fgets(line, sizeof line, _out) != nullptr ? std::string(line) : std::string();
  }

 private:
  pid_t _pid = -1;
  FILE* _in = nullptr;
  FILE* _out = nullptr;
};

// The instructions of a callgrind profile ("totals:" line), 0 when missing.
double CountedInstructions(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  double total = 0;
  while (std::getline(in, line))
    if (line.rfind("totals:", 0) == 0 || (total == 0 && line.rfind("summary:", 0) == 0))
      total = std::atof(line.c_str() + line.find(':') + 1);
  return total;
}

struct Member {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  uint64_t received = 0;
  bool joined = false;
};

struct Run {
  double perDelivery = 0;  // instructions, or CPU seconds with --native
  double deliveries = 0;
};

// Connects M members to the relay process (joining the session when `protocol`), runs the
// rounds and returns what the process spent per delivery; nullopt (with a message) on failure.
std::optional<Run> Measure(const std::string& kind, int members, size_t slots, bool native, int runIndex,
                           const std::string& profiles) {
  const bool protocol = kind == "relay";
  const std::string countFile =
      profiles.empty()
          ? (std::filesystem::temp_directory_path() /
             ("bench-fanout-" + std::to_string(::getpid()) + "-" + std::to_string(runIndex) + ".callgrind"))
                .string()
          : profiles + "/" + std::to_string(members) + "-" + kind + "-" + std::to_string(runIndex / 2) + ".callgrind";
  std::optional<Run> run;
  {
    RelayProcess process(kind, slots, native, countFile);
    unsigned port = 0;
    if (!process.Started() || std::sscanf(process.Ask(nullptr).c_str(), "port %u", &port) != 1) {
      std::fprintf(stderr, "the %s relay process did not start%s\n", kind.c_str(),
                   native ? "" : " (is valgrind installed?)");
      return std::nullopt;
    }
    std::vector<Member> m(static_cast<size_t>(members));
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = static_cast<uint16_t>(port);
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
    // Valgrind starts slowly; members join one at a time, so the session's order is theirs.
    bool ok = true;
    for (auto& x : m) {
      const auto deadline = Clock::now() + std::chrono::seconds(60);
      while (!x.joined && Clock::now() < deadline) {
        for (auto& y : m) service(y);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ok = ok && x.joined;
    }
    const int perRound = static_cast<int>(std::ceil(64.0 / (members - 1)));
    const double roundDeliveries = double(members) * (members - 1) * perRound;
    const int rounds = static_cast<int>(std::ceil((native ? 400000.0 : 100000.0) / roundDeliveries));
    auto round = [&] {
      for (auto& x : m) x.received = 0;
      for (auto& x : m) {
        for (int k = 0; k < perRound; ++k) SendFrame(x.peer, Channel::ReliableOrdered, message);
        enet_host_flush(x.host);
      }
      const auto deadline = Clock::now() + std::chrono::seconds(120);
      for (bool done = false; !done;) {
        if (Clock::now() > deadline) return false;
        done = true;
        for (auto& x : m) {
          service(x);
          done = done && x.received >= static_cast<uint64_t>(perRound * (members - 1)) &&
                 x.peer->reliableDataInTransit == 0 && enet_list_empty(&x.peer->sentReliableCommands) &&
                 enet_list_empty(&x.peer->outgoingCommands);
        }
      }
      return true;
    };
    // Lets the join announcements settle and the links measure their round trips.
    for (int r = 0; ok && r < 10; ++r) ok = round();
    // A window of silence, then the counted rounds: each is a profile dump (COUNTFILE.1, .2).
    auto window = [&](auto&& work, double& cpu, double& seconds) {
      if (!ok || process.Ask("start").rfind("started", 0) != 0) return false;
      const auto start = Clock::now();
      work();
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      return ok && std::sscanf(process.Ask("stop").c_str(), "stopped %lf", &cpu) == 1;
    };
    double idleCpu = 0, idleSeconds = 0, busyCpu = 0, busySeconds = 0;
    ok = window(
             [&] {
               const auto end = Clock::now() + std::chrono::seconds(1);
               while (Clock::now() < end) {
                 for (auto& x : m) service(x);
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
               }
             },
             idleCpu, idleSeconds) &&
         window(
             [&] {
               for (int r = 0; ok && r < rounds; ++r) ok = round();
             },
             busyCpu, busySeconds);
    for (auto& x : m) {
      enet_peer_disconnect_now(x.peer, 0);
      enet_host_flush(x.host);
      enet_host_destroy(x.host);
    }
    if (!ok) {
      std::fprintf(stderr, "the %s relay with %d members did not deliver every message\n", kind.c_str(), members);
    } else {
      run = Run{0, roundDeliveries * rounds};
      if (native) {
        run->perDelivery = busyCpu - idleCpu / idleSeconds * busySeconds;
      } else {
        const double idle = CountedInstructions(countFile + ".1"), busy = CountedInstructions(countFile + ".2");
        if (idle == 0 || busy == 0) {
          std::fprintf(stderr, "no instruction counts in %s.1 and .2\n", countFile.c_str());
          run.reset();
        } else {
          run->perDelivery = busy - idle / idleSeconds * busySeconds;
        }
      }
      if (run) run->perDelivery /= run->deliveries;
    }
  }  // the relay process ends here
  if (profiles.empty())
    for (const char* suffix : {"", ".1", ".2"}) std::filesystem::remove(countFile + suffix);
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], "--serve") == 0) return Serve(argv[2], static_cast<size_t>(std::atol(argv[3])));
  int runs = 3;
  size_t slots = 64;
  bool native = false;
  std::string profiles;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--native") == 0) {
      native = true;
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--slots") == 0 && i + 1 < argc) {
      slots = static_cast<size_t>(std::max(64, std::atoi(argv[++i])));
    } else if (std::strcmp(argv[i], "--profiles") == 0 && i + 1 < argc) {
      profiles = argv[++i];
      std::filesystem::create_directories(profiles);
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--slots N] [--native] [--profiles DIR]\n", argv[0]);
      return 2;
    }
  }
  EnsureEnetInitialized();
  const char* unit = native ? "CPU us" : "instr";
  const double scale = native ? 1e6 : 1.0;
  std::printf(
      "Relay fan-out beside a minimal ENet relay: %s per delivery of the relay process (%s), %zu peer slots, medians "
      "of %d\n",
      native ? "CPU microseconds" : "instructions", native ? "native" : "callgrind", slots, runs);
  std::printf("  %-8s %12s %14s %14s %8s %15s\n", "members", "deliveries", (std::string("minimal ") + unit).c_str(),
              (std::string("relay ") + unit).c_str(), "ratio", "ratio min-max");
  int runIndex = 0;
  for (int members : {2, 8, 32}) {
    std::vector<double> minimal, ours, ratios;
    double deliveries = 0;
    for (int r = 0; r < runs; ++r) {
      auto a = Measure("minimal", members, slots, native, runIndex++, profiles);
      auto b = Measure("relay", members, slots, native, runIndex++, profiles);
      if (!a || !b) return 1;
      minimal.push_back(a->perDelivery * scale);
      ours.push_back(b->perDelivery * scale);
      // Deliveries per unit of work, the relay's over the minimal relay's.
      ratios.push_back(a->perDelivery / b->perDelivery);
      deliveries = b->deliveries;
    }
    std::printf("  %-8d %12.0f %14.*f %14.*f %8.3f %7.3f-%.3f\n", members, deliveries, native ? 2 : 0, Median(minimal),
                native ? 2 : 0, Median(ours), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::fflush(stdout);
  }
  std::printf(
      "  ratio: the relay's deliveries per unit of work over the minimal relay's; goal >= 0.95 at every size\n");
  return 0;
}

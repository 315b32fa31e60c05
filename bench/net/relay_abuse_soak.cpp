// The relay under hostile clients, as a separate process (`torv_net_tool relay`, or the binary
// --relay=PATH names, so an older build can be measured the same way), on loopback. Each scenario
// prints its figures; run in Release:
//   silent   62 members that never read (31 each from two addresses) in two sessions whose
//            senders broadcast all the while; four other sessions ping. Other sessions' ping p50
//            and p99, the reading member's throughput, the relay's RSS and CPU.
//            Goal: ping p99 <= 10 ms, relay RSS <= 200 MB.
//   joiners  24 joiners that never read join a session holding 1024 values of 64 KiB: the relay's
//            memory per joiner.
//   join     five joiners, each over its own link with 50 ms of delay each way, join a session
//            of 19 MiB of values while its host broadcasts 100 messages a second: how many get
//            every value without being dropped, and how long it takes.
//   floods   a legitimate client's time to join and have a value acknowledged while 32 addresses
//            hold 32 connections each in junk sessions, then while forged connect datagrams
//            arrive from 33 addresses (about 4.6 kB/s). Goal: within 5 s under both.
//   relay_abuse_soak [silent|joiners|join|floods]... [--relay=PATH] [--seconds=N] [--message-bytes=N]
//   [--silent-members=N]
// (--message-bytes: what each flooded sender broadcasts every 10 ms, 16384 by default; at 1024 the
// silent members stay within the relay's bounds for about ten seconds instead of one.)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "arplatform/net/lossy_link.h"
#include "arplatform/net/networking_service.h"
#include "arplatform/net/raw_relay_client.h"
#include "arplatform/net/test_support.h"

extern char** environ;

using namespace arplatform::net;
using arplatform::net::testing::RawClient;
using Clock = std::chrono::steady_clock;

namespace {

std::string g_relay = TORV_NET_TOOL;
double g_seconds = 20;
size_t g_messageBytes = 16 * 1024;
int g_silentMembers = 62;  // split between two addresses  // what the flooded sessions' senders broadcast every 10 ms

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// A relay process with its log in a file, stopped with SIGTERM.
class RelayProcess {
 public:
  RelayProcess() : _port(arplatform::net::testing::UnusedUdpPort()) {
    const std::string db = _dir.File("relay.sqlite3"), log = _dir.File("relay.log");
    const std::string port = std::to_string(_port);
    std::vector<std::string> argv = {g_relay, "relay", "--bind", "127.0.0.1", "--port", port, "--db", db};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&_pid, args[0], &actions, nullptr, args.data(), environ) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 100 && _pid > 0; ++i) {  // up once it answers a connect
      RawClient probe(_port);
      if (probe.WaitFor(ENET_EVENT_TYPE_CONNECT, nullptr, std::chrono::milliseconds(100))) return;
    }
    std::fprintf(stderr, "the relay %s did not start\n", g_relay.c_str());
    std::exit(1);
  }
  ~RelayProcess() {
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
  }
  uint16_t Port() const { return _port; }
  // VmRSS or VmHWM in MB.
  double Memory(const char* field) const {
    std::ifstream in("/proc/" + std::to_string(_pid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field) + 1)) / 1024.0;
    return 0;
  }
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(_pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
      if (i >= 14) ticks += std::stod(f);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  testing::TempDir _dir;
  uint16_t _port;
  pid_t _pid = -1;
};

RelayClientOptions ClientOf(uint16_t port) {
  RelayClientOptions o;
  o.port = port;
  return o;
}

// A device with one session, joined.
struct Device {
  explicit Device(uint16_t port) : service(ClientOf(port)), session(service.Create()) {}
  bool Join(const std::string& name, double timeoutSeconds = 10) {
    session->Join(name);
    return testing::PumpUntil(
        {&service}, [&] { return session->IsConnected(); },
        std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000)));
  }
  NetworkingService service;
  std::shared_ptr<NetworkingSession> session;
};

std::unique_ptr<RawClient> SilentMember(uint16_t port, const char* from, const std::string& session) {
  auto c = std::make_unique<RawClient>(port, kProtocolVersion, from);
  if (!c->WaitFor(ENET_EVENT_TYPE_CONNECT)) return nullptr;
  c->Send(JoinRequest{1, 0, Bytes(session.begin(), session.end()), {}});
  if (!c->Next<Joined>()) return nullptr;
  return c;  // from here on it never reads
}

void Silent() {
  RelayProcess relay;
  std::vector<std::unique_ptr<Device>> flooded;  // sender, reader per flooded session
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int s = 0; s < 2; ++s) {
    const std::string name = "FLOOD" + std::to_string(s);
    flooded.push_back(std::make_unique<Device>(relay.Port()));
    flooded.back()->Join(name);
    flooded.push_back(std::make_unique<Device>(relay.Port()));
    flooded.back()->Join(name);
    const char* from = s == 0 ? "127.0.0.2" : "127.0.0.3";
    for (int i = 0; i < g_silentMembers / 2 + (s == 0 ? g_silentMembers % 2 : 0); ++i)
      if (auto c = SilentMember(relay.Port(), from, name)) silent.push_back(std::move(c));
  }
  std::vector<std::unique_ptr<Device>> ping;  // pairs
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 2; ++k) {
      ping.push_back(std::make_unique<Device>(relay.Port()));
      ping.back()->Join("PING" + std::to_string(s));
    }
  uint64_t readBytes = 0;
  std::vector<engine::Subscription> subscriptions;
  for (size_t i = 1; i < flooded.size(); i += 2)
    subscriptions.push_back(flooded[i]->session->PeerDataReceived().Subscribe(
        [&](const PeerDataReceivedArgs& a) { readBytes += a.data.size(); }));
  std::vector<double> rtt;
  std::vector<Clock::time_point> sentAt(ping.size());
  for (size_t i = 0; i < ping.size(); i += 2) {
    subscriptions.push_back(ping[i + 1]->session->PeerDataReceived().Subscribe([&, i](const PeerDataReceivedArgs& a) {
      ping[i + 1]->session->BroadcastData(2, a.data, Channel::ReliableOrdered);
    }));
    subscriptions.push_back(ping[i]->session->PeerDataReceived().Subscribe([&, i](const PeerDataReceivedArgs&) {
      rtt.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sentAt[i]).count());
      sentAt[i] = {};
    }));
  }
  std::printf("silent: %zu members that never read, %zu pinging devices\n", silent.size(), ping.size());
  const Bytes message(g_messageBytes, 0x5a);
  const auto start = Clock::now();
  auto nextBroadcast = start, nextPing = start;
  const double cpuBefore = relay.CpuSeconds();
  double peakRss = 0;
  auto nextSample = start;
  while (Since(start) < g_seconds) {
    const auto now = Clock::now();
    if (now >= nextBroadcast) {
      for (size_t i = 0; i < flooded.size(); i += 2)
        flooded[i]->session->BroadcastData(1, message, Channel::ReliableOrdered);
      nextBroadcast += std::chrono::milliseconds(10);
    }
    if (now >= nextPing) {
      for (size_t i = 0; i < ping.size(); i += 2)
        if (sentAt[i] == Clock::time_point{}) {
          sentAt[i] = now;
          ping[i]->session->BroadcastData(2, Bytes(12, 1), Channel::ReliableOrdered);
        }
      nextPing += std::chrono::milliseconds(20);
    }
    if (now >= nextSample) {
      peakRss = std::max(peakRss, relay.Memory("VmRSS:"));
      nextSample += std::chrono::milliseconds(250);
    }
    for (auto& d : flooded) d->service.Pump();
    for (auto& d : ping) d->service.Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double seconds = Since(start);
  std::printf(
      "silent: ping p50 %.2f ms, p99 %.2f ms (%zu pings); reader %.2f MB/s; relay RSS peak %.0f MB, "
      "VmHWM %.0f MB; relay CPU %.0f %%\n",
      Percentile(rtt, 0.5), Percentile(rtt, 0.99), rtt.size(), readBytes / 2 / seconds / 1e6, peakRss,
      relay.Memory("VmHWM:"), 100 * (relay.CpuSeconds() - cpuBefore) / seconds);
}

// A host that stores `count` values of 64 KiB.
std::unique_ptr<Device> FullStore(uint16_t port, const std::string& name, int count) {
  auto host = std::make_unique<Device>(port);
  host->Join(name);
  int acknowledged = 0;
  auto kv = host->session->PersistentKeyValueUpdated().Subscribe([&](const KeyValueUpdatedArgs&) { ++acknowledged; });
  for (int i = 0; i < count; ++i) {
    host->session->StorePersistentKeyValue("key" + std::to_string(i), Bytes(64 * 1024, static_cast<uint8_t>(i)));
    if (i % 16 == 15 || i + 1 == count)
      testing::PumpUntil(
          {&host->service}, [&] { return acknowledged == i + 1; }, std::chrono::seconds(30));
  }
  return host;
}

void Joiners() {
  RelayProcess relay;
  auto host = FullStore(relay.Port(), "STORE", 1024);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double before = relay.Memory("VmRSS:");
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 24; ++i) {
    const std::string from = "127.0.2." + std::to_string(1 + i);
    if (auto c = SilentMember(relay.Port(), from.c_str(), "STORE")) silent.push_back(std::move(c));
    host->service.Pump();
  }
  for (auto t = Clock::now(); Since(t) < 3;) {
    host->service.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double after = relay.Memory("VmRSS:");
  std::printf("joiners: %zu silent joiners of a store of 1024 x 64 KiB: relay RSS %.0f MB -> %.0f MB, %.2f MB each\n",
              silent.size(), before, after, (after - before) / static_cast<double>(std::max<size_t>(1, silent.size())));
}

void JoinDuringBroadcast() {
  RelayProcess relay;
  const int values = 304;  // 19 MiB
  auto host = FullStore(relay.Port(), "BUSY", values);
  std::vector<std::unique_ptr<testing::LossyUdpProxy>> links;
  std::vector<std::unique_ptr<Device>> joiners;
  std::vector<int> got(5, 0);
  std::vector<bool> lost(5, false);
  std::vector<double> done(5, 0);
  std::vector<engine::Subscription> subscriptions;
  for (int i = 0; i < 5; ++i) {
    links.push_back(std::make_unique<testing::LossyUdpProxy>(
        relay.Port(), testing::LossyLinkOptions{.lossRate = 0, .delayMs = 50, .jitterMs = 0, .seed = uint64_t(i + 1)}));
    joiners.push_back(std::make_unique<Device>(links.back()->Port()));
    subscriptions.push_back(joiners.back()->session->PersistentKeyValueUpdated().Subscribe(
        [&, i](const KeyValueUpdatedArgs&) { ++got[i]; }));
    subscriptions.push_back(joiners.back()->session->Disconnected().Subscribe([&, i] { lost[i] = true; }));
  }
  const auto start = Clock::now();
  for (auto& j : joiners) j->session->Join("BUSY");
  auto nextSend = start;
  while (Since(start) < std::max(g_seconds, 60.0)) {
    if (Clock::now() >= nextSend) {
      host->session->BroadcastData(3, Bytes(100, 7), Channel::ReliableOrdered);
      nextSend += std::chrono::milliseconds(10);
    }
    host->service.Pump();
    bool all = true;
    for (int i = 0; i < 5; ++i) {
      joiners[i]->service.Pump();
      if (got[i] >= values && done[i] == 0) done[i] = Since(start);
      all = all && (lost[i] || done[i] > 0);
    }
    if (all) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  int ok = 0;
  for (int i = 0; i < 5; ++i) ok += !lost[i] && done[i] > 0;
  std::string each;
  for (int i = 0; i < 5; ++i)
    each += " " + std::to_string(got[i]) + (lost[i] ? " (dropped)" : done[i] > 0 ? "" : " (unfinished)");
  std::printf(
      "join: %d/5 joiners got all %d values (19 MiB) over 50 ms links during 100 messages/s; slowest %.1f s;"
      " values received:%s\n",
      ok, values, *std::max_element(done.begin(), done.end()), each.c_str());
}

// Seconds until a device from a fresh address joins and has a value acknowledged; 0 if it never does.
double LegitimateTime(uint16_t port, const std::function<void()>& keepFlooding, double limitSeconds = 60) {
  const auto start = Clock::now();
  while (Since(start) < limitSeconds) {
    Device d(port);
    bool failed = false, acknowledged = false;
    auto f = d.session->ConnectionFailed().Subscribe([&](uint32_t) { failed = true; });
    auto kv =
        d.session->PersistentKeyValueUpdated().Subscribe([&](const KeyValueUpdatedArgs&) { acknowledged = true; });
    d.session->Join("ROOM");
    bool stored = false;
    while (!failed && Since(start) < limitSeconds && !acknowledged) {
      if (d.session->IsConnected() && !stored) {
        d.session->StorePersistentKeyValue("k", Bytes{1});
        stored = true;
      }
      if (!d.session->IsConnected() && stored) break;  // dropped again
      d.service.Pump();
      keepFlooding();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (acknowledged) return Since(start);
  }
  return 0;
}

void Floods() {
  {
    RelayProcess relay;
    std::vector<std::unique_ptr<RawClient>> attackers;
    for (int a = 0; a < 32; ++a) {
      const std::string from = "127.0.3." + std::to_string(a + 1), junk = "JUNK" + std::to_string(a);
      for (int i = 0; i < 33; ++i) {
        auto c = std::make_unique<RawClient>(relay.Port(), kProtocolVersion, from.c_str());
        if (c->WaitFor(ENET_EVENT_TYPE_CONNECT, nullptr, std::chrono::milliseconds(200))) {
          c->Send(JoinRequest{1, 0, Bytes(junk.begin(), junk.end()), {}});
          attackers.push_back(std::move(c));
        }
      }
    }
    auto last = Clock::now();
    const double t = LegitimateTime(relay.Port(), [&] {
      if (Since(last) < 0.05) return;
      last = Clock::now();
      for (auto& c : attackers) c->Service();
    });
    std::printf("floods: %zu connections from 32 addresses in junk sessions: the legitimate client got in after %s\n",
                attackers.size(), t > 0 ? (std::to_string(t) + " s").c_str() : "never (60 s)");
  }
  {
    RelayProcess relay;
    std::vector<int> sockets;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(relay.Port());
    for (int a = 0; a < 33; ++a) {
      int fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in from{};
      from.sin_family = AF_INET;
      inet_pton(AF_INET, ("127.0.4." + std::to_string(a + 1)).c_str(), &from.sin_addr);
      bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
      sockets.push_back(fd);
    }
    std::mt19937 random(3);
    size_t sent = 0;
    auto forge = [&] {
      const auto datagram = testing::ForgedConnect(random());
      const int fd = sockets[sent++ % sockets.size()];
      sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    for (int i = 0; i < 33 * 32; ++i) forge();  // fill every slot first
    auto start = Clock::now();
    size_t due = 0;
    const size_t datagramBytes = testing::ForgedConnect(0).size() + 28;  // with the IP and UDP headers
    const double t = LegitimateTime(relay.Port(), [&] {
      const size_t want = static_cast<size_t>(Since(start) * 4600 / static_cast<double>(datagramBytes));
      for (; due < want; ++due) forge();
    });
    std::printf("floods: forged connects from 33 addresses at 4.6 kB/s: the legitimate client got in after %s\n",
                t > 0 ? (std::to_string(t) + " s").c_str() : "never (60 s)");
    for (int fd : sockets) close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> scenarios;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--relay=", 0) == 0) {
      g_relay = a.substr(8);
    } else if (a.rfind("--message-bytes=", 0) == 0) {
      g_messageBytes = std::stoul(a.substr(16));
    } else if (a.rfind("--silent-members=", 0) == 0) {
      g_silentMembers = std::stoi(a.substr(17));
    } else if (a.rfind("--seconds=", 0) == 0) {
      g_seconds = std::stod(a.substr(10));
    } else if (a == "silent" || a == "joiners" || a == "join" || a == "floods") {
      scenarios.push_back(a);
    } else {
      std::fprintf(stderr,
                   "usage: relay_abuse_soak [silent|joiners|join|floods]... [--relay=PATH] [--seconds=N] "
                   "[--message-bytes=N] [--silent-members=N]\n");
      return 2;
    }
  }
  if (scenarios.empty()) scenarios = {"silent", "joiners", "join", "floods"};
  std::printf("relay: %s\n", g_relay.c_str());
  for (const auto& s : scenarios) {
    if (s == "silent") Silent();
    if (s == "joiners") Joiners();
    if (s == "join") JoinDuringBroadcast();
    if (s == "floods") Floods();
    std::fflush(stdout);
  }
  return 0;
}

// `torv vps` under hostile clients, on loopback, as a separate process:
//   bomb  gzip-coded request bodies of zeros (one of 2 MiB, then three of 1 MiB at once), each
//         against a fresh service: the answer, and the service's peak memory (VmHWM)
//   bulk  32 plain bodies of 4 MiB (the largest allowed) at once: the answers, the peak memory
//   slow  100 connections that send one header line every 5 s (and reconnect when dropped),
//         from one address and from 100 addresses, while a legitimate client asks for
//         /v1/health every 0.5 s: its answer times (p50, max) and the requests it got no
//         answer to within 5 s
// Goal: peak memory within 100 MB of an idle service; the legitimate client answered every
// time, p50 under 10 ms.
//
//   vps_abuse_bench TORV [bomb|bulk|slow] [--seconds S]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "arplatform/localization/vps_map.h"

using namespace arplatform::localization;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One `torv vps` process serving a tiny map; its output is read (and kept) by a thread.
class Service {
 public:
  Service(const std::string& torv, const std::string& map) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    _pid = fork();
    if (_pid == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      execl(torv.c_str(), torv.c_str(), "vps", "--bind", "127.0.0.1", "--port", "0", "--maps", map.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    _reader = std::thread([this, fd = out[0]] {
      char buffer[4096];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        std::string text(buffer, static_cast<size_t>(n));
        size_t at = text.find("listening on http://127.0.0.1:");
        if (at != std::string::npos && port == 0) port = static_cast<uint16_t>(std::stoi(text.substr(at + 30)));
      }
      close(fd);
    });
    for (int i = 0; i < 400 && port == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (port == 0) {
      std::fprintf(stderr, "the service did not start\n");
      std::exit(1);
    }
  }
  ~Service() {
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
    _reader.join();
  }
  // Peak resident memory of the service so far, in MB.
  double PeakMb() const {
    std::ifstream status("/proc/" + std::to_string(_pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
  }
  bool Alive() const { return waitpid(_pid, nullptr, WNOHANG) == 0; }

  std::atomic<uint16_t> port{0};

 private:
  pid_t _pid = -1;
  std::thread _reader;
};

int Connect(uint16_t port, const char* from) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{}, to{};
  local.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  to.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends a request and waits up to `seconds` for the answer's status line; 0 for none.
int Ask(uint16_t port, const std::string& request, double seconds) {
  int fd = Connect(port, "127.0.0.1");
  if (fd < 0) return 0;
  for (size_t at = 0; at < request.size();) {
    ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  std::string got;
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (got.find("\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    char buffer[512];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return got.rfind("HTTP/1.1 ", 0) == 0 && got.size() >= 12 ? std::stoi(got.substr(9, 3)) : 0;
}

// gzip of zeros, `bytes` long or a little more; `inflated` is how many zeros it holds.
std::string ZeroBomb(size_t bytes, size_t& inflated) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> zeros(1 << 20, 0);
  std::string out;
  std::vector<unsigned char> chunk(1 << 16);
  for (bool last = false; !last;) {
    last = out.size() >= bytes;
    z.next_in = zeros.data();
    z.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
    inflated += z.avail_in;
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<char*>(chunk.data()), chunk.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

void Bombs(const std::string& torv, const std::string& map, int count, size_t bytes) {
  size_t inflated = 0;
  const std::string bomb = ZeroBomb(bytes, inflated);
  const std::string request =
      "POST /v1/localize HTTP/1.1\r\nContent-Type: application/json\r\n"
      "Content-Encoding: gzip\r\nContent-Length: " +
      std::to_string(bomb.size()) + "\r\n\r\n" + bomb;
  Service service(torv, map);
  const double idle = service.PeakMb();
  std::vector<int> status(count);
  std::vector<std::thread> senders;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) senders.emplace_back([&, i] { status[i] = Ask(service.port, request, 120.0); });
  for (auto& s : senders) s.join();
  std::string answers;
  for (int s : status) answers += (answers.empty() ? "" : " ") + (s ? std::to_string(s) : std::string("none"));
  std::printf(
      "bomb %d x %.1f MiB (inflating to %.0f MB each): answers %s after %.0f ms; peak RSS %.0f MB "
      "(idle %.0f MB)%s\n",
      count, bomb.size() / 1048576.0, inflated / 1e6, answers.c_str(), Ms(Clock::now() - start), service.PeakMb(), idle,
      service.Alive() ? "" : "; the service died");
}

void Bulk(const std::string& torv, const std::string& map, int count) {
  const std::string body(4u << 20, ' ');
  const std::string request =
      "POST /v1/localize HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  Service service(torv, map);
  const double idle = service.PeakMb();
  std::vector<int> status(count);
  std::vector<std::thread> senders;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) senders.emplace_back([&, i] { status[i] = Ask(service.port, request, 60.0); });
  for (auto& s : senders) s.join();
  std::map<int, int> answers;
  for (int s : status) ++answers[s];
  std::string text;
  for (auto [s, n] : answers)
    text += (text.empty() ? "" : ", ") + std::to_string(n) + " x " + (s ? std::to_string(s) : "none");
  std::printf("bulk %d x 4 MiB at once: answers %s after %.0f ms; peak RSS %.0f MB (idle %.0f MB)\n", count,
              text.c_str(), Ms(Clock::now() - start), service.PeakMb(), idle);
}

void SlowClients(const std::string& torv, const std::string& map, int count, bool manyAddresses, double seconds) {
  Service service(torv, map);
  std::atomic<bool> stop{false};
  std::atomic<int> reconnects{0};
  std::thread attacker([&] {
    struct Slow {
      int fd = -1;
      std::string from;
      Clock::time_point next;
    };
    std::vector<Slow> slow(count);
    for (int i = 0; i < count; ++i)
      slow[i].from = manyAddresses ? "127.0.1." + std::to_string(i + 1) : std::string("127.0.0.2");
    while (!stop) {
      auto now = Clock::now();
      for (auto& s : slow) {
        if (s.fd >= 0) {
          char buffer[4096];
          ssize_t n = recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN)) {
            close(s.fd);
            s.fd = -1;
            ++reconnects;
          }
        }
        if (s.fd < 0) {
          s.fd = Connect(service.port, s.from.c_str());
          if (s.fd >= 0) send(s.fd, "GET /v1/health HTTP/1.1\r\n", 25, MSG_NOSIGNAL);
          s.next = now + std::chrono::seconds(5);
        } else if (now >= s.next) {
          send(s.fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
          s.next = now + std::chrono::seconds(5);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& s : slow)
      if (s.fd >= 0) close(s.fd);
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::vector<double> times;
  int unanswered = 0;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    auto start = Clock::now();
    int status = Ask(service.port, "GET /v1/health HTTP/1.1\r\nHost: vps\r\n\r\n", 5.0);
    times.push_back(Ms(Clock::now() - start));
    unanswered += status != 200;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  stop = true;
  attacker.join();
  std::sort(times.begin(), times.end());
  std::printf(
      "slow %d connections from %s: %zu requests, %d unanswered within 5 s, answer p50 %.1f ms, max %.1f ms "
      "(attackers reconnected %d times)\n",
      count, manyAddresses ? "100 addresses" : "one address", times.size(), unanswered, times[times.size() / 2],
      times.back(), reconnects.load());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vps_abuse_bench TORV [bomb|slow] [--seconds S]\n");
    return 2;
  }
  std::string torv = argv[1], only;
  double seconds = 30;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc)
      seconds = std::stod(argv[++i]);
    else
      only = a;
  }
  auto dir = std::filesystem::temp_directory_path() / ("vps_abuse_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  VpsMap map;
  map.identifier = "bench";
  map.environment = "bench";
  map.points.assign(100, {0, 0, -1});
  map.descriptors.assign(100 * arplatform::vision::kDescriptorBytes, 7);
  const std::string mapFile = (dir / "bench.torvmap").string();
  SaveVpsMap(map, mapFile);
  if (only.empty() || only == "bomb") {
    Bombs(torv, mapFile, 1, 2u << 20);
    Bombs(torv, mapFile, 3, 1u << 20);
  }
  if (only.empty() || only == "bulk") Bulk(torv, mapFile, 32);
  if (only.empty() || only == "slow") {
    SlowClients(torv, mapFile, 100, false, seconds);
    SlowClients(torv, mapFile, 100, true, seconds);
  }
  std::filesystem::remove_all(dir);
  return 0;
}

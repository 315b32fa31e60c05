/*
 * Simulates a bad network on loopback and measures whether reliable messages get through it. A
 * proxy thread receives datagrams from both sides, drops some at random, and holds the others in a
 * queue ordered by due time until they are sent on. The soak starts a relay, puts a proxy in front
 * of it for each of two clients, and sends numbered messages from one to the other. The received
 * numbers are then compared with their positions to find gaps, repeats and swaps.
 */
#include "arplatform/net/lossy_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

#include "arplatform/net/networking_service.h"
#include "arplatform/net/relay.h"
#include "arplatform/net/test_support.h"

namespace arplatform::net::testing {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// With std::greater this comparison puts the earliest due datagram on top of the queue; `order`
// settles equal times in favour of the one that arrived first.
struct Scheduled {
  Clock::time_point due;
  uint64_t order;
  bool toClient;
  std::vector<uint8_t> bytes;
  bool operator>(const Scheduled& o) const { return due != o.due ? due > o.due : order > o.order; }
};

}  // namespace

LossyUdpProxy::LossyUdpProxy(uint16_t targetPort, LossyLinkOptions options) : _options(options), _target(targetPort) {
  _listen = socket(AF_INET, SOCK_DGRAM, 0);
  _upstream = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in listen = Loopback(0);
  const sockaddr_in target = Loopback(targetPort);
  // Connecting the UDP socket fixes its peer, so send needs no address and only datagrams from the
  // target are received.
  if (_listen < 0 || _upstream < 0 || bind(_listen, reinterpret_cast<sockaddr*>(&listen), sizeof listen) != 0 ||
      connect(_upstream, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
    throw std::runtime_error("the lossy proxy could not open its sockets");
  socklen_t length = sizeof listen;
  // Binding to port 0 let the kernel choose a free port, so the actual number has to be read back.
  getsockname(_listen, reinterpret_cast<sockaddr*>(&listen), &length);
  _port = ntohs(listen.sin_port);
  _thread = std::thread([this] { Loop(); });
}

LossyUdpProxy::~LossyUdpProxy() {
  // The thread uses both sockets, so they are closed only after it has been joined. It notices the
  // flag after a poll of at most 5 ms.
  _stop = true;
  if (_thread.joinable()) _thread.join();
  if (_listen >= 0) close(_listen);
  if (_upstream >= 0) close(_upstream);
}

void LossyUdpProxy::Loop() {
  std::mt19937_64 random(_options.seed);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::uniform_int_distribution<uint32_t> jitter(0, _options.jitterMs);
  std::priority_queue<Scheduled, std::vector<Scheduled>, std::greater<>> queue;
  sockaddr_in client{};
  bool haveClient = false;
  uint64_t order = 0;
  std::vector<uint8_t> buffer(65536);
  while (!_stop) {
    int waitMs = 5;
    if (!queue.empty()) {
      const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(queue.top().due - Clock::now());
      waitMs = static_cast<int>(std::clamp<int64_t>(until.count(), 0, 5));
    }
    pollfd fds[2] = {{_listen, POLLIN, 0}, {_upstream, POLLIN, 0}};
    poll(fds, 2, waitMs);
    for (int side = 0; side < 2; ++side) {
      if ((fds[side].revents & POLLIN) == 0) continue;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          recvfrom(fds[side].fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0) continue;
      if (side == 0) {
        // Recorded before the loss draw, so even a dropped datagram tells the proxy where answers
        // go; the latest sender replaces an earlier one.
        client = from;
        haveClient = true;
      }
      if (chance(random) < _options.lossRate) {
        ++_dropped;
        continue;
      }
      // With delay and jitter of 250, a datagram arriving at 0 ms that draws 200 is due at 450,
      // while one arriving at 50 ms that draws 20 is due at 320 and overtakes it.
      const auto due = Clock::now() + std::chrono::milliseconds(_options.delayMs + jitter(random));
      queue.push({due, order++, side == 1, std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)});
    }
    const auto now = Clock::now();
    while (!queue.empty() && queue.top().due <= now) {
      const Scheduled& s = queue.top();
      if (s.toClient && haveClient) {
        sendto(_listen, s.bytes.data(), s.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
      } else if (!s.toClient) {
        send(_upstream, s.bytes.data(), s.bytes.size(), 0);
      }
      ++_forwarded;
      queue.pop();
    }
  }
}

SoakResult RunLossyLinkSoak(const LossyLinkOptions& link, double sendSeconds, double drainSeconds) {
  SoakResult result;
  TempDir dir;
  RelayOptions relayOptions;
  relayOptions.bindAddress = "127.0.0.1";
  relayOptions.port = 0;
  relayOptions.databasePath = dir.File("soak.sqlite3");
  Relay relay(relayOptions);
  std::string error;
  if (!relay.Start(error)) {
    result.problem = "the relay did not start: " + error;
    return result;
  }
  LossyLinkOptions second = link;
  // Gives the second link its own random sequence, so the two do not drop in step: seed 3 becomes
  // 3 * 7919 + 1 = 23758.
  second.seed = link.seed * 7919 + 1;
  LossyUdpProxy linkA(relay.Port(), link), linkB(relay.Port(), second);
  auto client = [](uint16_t port) {
    RelayClientOptions o;
    o.port = port;
    o.connectTimeoutMs = 30000;  // the handshake, too, loses half its datagrams each way
    return o;                    // the link time-out stays the default
  };
  NetworkingService a(client(linkA.Port())), b(client(linkB.Port()));
  auto sa = a.Create(), sb = b.Create();
  bool lost = false;
  auto onLost = [&] { lost = true; };
  auto lostA = sa->Disconnected().Subscribe(onLost), lostB = sb->Disconnected().Subscribe(onLost);
  auto failedA = sa->ConnectionFailed().Subscribe([&](auto&&...) { lost = true; });
  auto failedB = sb->ConnectionFailed().Subscribe([&](auto&&...) { lost = true; });
  std::vector<uint32_t> ordered, unordered;
  auto got = sb->PeerDataReceived().Subscribe([&](const PeerDataReceivedArgs& m) {
    if (m.data.size() < 4) return;
    const uint32_t n = uint32_t(m.data[0]) << 24 | uint32_t(m.data[1]) << 16 | uint32_t(m.data[2]) << 8 | m.data[3];
    (m.channel == Channel::ReliableOrdered ? ordered : unordered).push_back(n);
  });
  sa->Join("SOAK");
  sb->Join("SOAK");
  const auto joinTimeout = std::chrono::milliseconds(60000);
  if (!PumpUntil(
          {&a, &b}, [&] { return lost || (sb->IsConnected() && sa->OtherPeers().size() == 1); }, joinTimeout) ||
      lost) {
    result.linkLost = true;
    result.problem = "the devices did not both join through the lossy links";
    return result;
  }
  const auto start = Clock::now();
  auto next = start;
  std::vector<uint8_t> payload(200, 0x42);
  while (Clock::now() - start < std::chrono::duration<double>(sendSeconds) && !lost) {
    if (Clock::now() >= next) {
      // Numbering starts at 0, so a message's number equals its expected index in the checks
      // below. The most significant byte goes first: 300 travels as 0, 0, 1, 44.
      const uint32_t n = result.sent++;
      payload[0] = uint8_t(n >> 24), payload[1] = uint8_t(n >> 16), payload[2] = uint8_t(n >> 8),
      payload[3] = uint8_t(n);
      sa->BroadcastData(1, payload, Channel::ReliableOrdered);
      sa->BroadcastData(1, payload, Channel::ReliableUnordered);
      // Advancing from the planned time rather than from now lets a late pass catch up, so 25 s
      // gives about 500 messages per channel.
      next += std::chrono::milliseconds(50);
    }
    a.Pump();
    b.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto sendEnd = Clock::now();
  PumpUntil(
      {&a, &b}, [&] { return lost || (ordered.size() >= result.sent && unordered.size() >= result.sent); },
      std::chrono::milliseconds(static_cast<int64_t>(drainSeconds * 1000)));
  result.drainSeconds = std::chrono::duration<double>(Clock::now() - sendEnd).count();
  result.linkLost = lost;
  result.orderedReceived = static_cast<uint32_t>(ordered.size());
  result.unorderedReceived = static_cast<uint32_t>(unordered.size());
  for (size_t i = 0; i < ordered.size(); ++i) result.orderedInOrder = result.orderedInOrder && ordered[i] == i;
  // After sorting, number i must sit at index i: 0, 1, 1 fails at index 2, and so does 0, 1, 3. A
  // loss at the very end passes here and is caught by the count below.
  std::sort(unordered.begin(), unordered.end());
  for (size_t i = 0; i < unordered.size(); ++i)
    result.unorderedExactlyOnce = result.unorderedExactlyOnce && unordered[i] == i;
  if (lost) {
    result.problem = "the link was lost";
  } else if (!result.orderedInOrder || !result.unorderedExactlyOnce) {
    result.problem = "messages arrived out of order or more than once";
  } else if (result.orderedReceived != result.sent || result.unorderedReceived != result.sent) {
    result.problem = "not every message arrived in time";
  }
  return result;
}

}  // namespace arplatform::net::testing

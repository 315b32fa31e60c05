// A lossy link for tests and soak runs: a UDP proxy on loopback that drops, delays and reorders
// datagrams each way between one client and a relay, and a soak that sends numbered reliable
// messages between two devices through two such links and checks what arrives.
//
//   LossyUdpProxy proxy(relay.Port(), {.lossRate = 0.5, .delayMs = 250, .jitterMs = 250});
//   RelayClientOptions client; client.port = proxy.Port();   // the device talks to the proxy
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace arplatform::net::testing {

struct LossyLinkOptions {
  double lossRate = 0.5;    // each way, per datagram
  uint32_t delayMs = 250;   // each way, added to every datagram
  uint32_t jitterMs = 250;  // a further uniform 0 to this many ms, so datagrams overtake each other
  uint64_t seed = 1;
};

class LossyUdpProxy {
 public:
  // Listens on 127.0.0.1 (a free port) and forwards to 127.0.0.1:targetPort. The first address
  // that sends to it is the client; its answers go back there.
  LossyUdpProxy(uint16_t targetPort, LossyLinkOptions options);
  ~LossyUdpProxy();
  LossyUdpProxy(const LossyUdpProxy&) = delete;
  LossyUdpProxy& operator=(const LossyUdpProxy&) = delete;

  uint16_t Port() const { return _port; }
  uint64_t Forwarded() const { return _forwarded; }
  uint64_t Dropped() const { return _dropped; }

 private:
  void Loop();

  LossyLinkOptions _options;
  int _listen = -1;    // the client's side
  int _upstream = -1;  // connected to the relay
  uint16_t _port = 0;
  uint16_t _target = 0;
  std::atomic<bool> _stop{false};
  std::atomic<uint64_t> _forwarded{0}, _dropped{0};
  std::thread _thread;
};

struct SoakResult {
  uint32_t sent = 0;  // per channel
  uint32_t orderedReceived = 0;
  bool orderedInOrder = true;  // 0, 1, 2, ... with no gap, repeat or swap
  uint32_t unorderedReceived = 0;
  bool unorderedExactlyOnce = true;
  bool linkLost = false;      // a device saw Disconnected or failed to join
  double drainSeconds = 0.0;  // from the last send until everything had arrived
  std::string problem;        // empty when every message arrived exactly once
};

// Two devices join one session through a relay, each over its own lossy link; one sends a
// numbered ReliableOrdered and a numbered ReliableUnordered message every 50 ms for
// `sendSeconds`, then both wait up to `drainSeconds` for the rest to arrive.
SoakResult RunLossyLinkSoak(const LossyLinkOptions& link, double sendSeconds, double drainSeconds);

}  // namespace arplatform::net::testing

// The link from one device to a relay server over ENet (UDP). Opened at the first Join and
// kept while the device lives; reopened by the next Join after it was lost. Serviced only from
// Poll, on the device's main thread: no thread of its own, so nothing is raised elsewhere.
//
// Failures, as the session objects see them (codes of ErrorCode):
//   no answer within connectTimeoutMs (port closed, relay down, host unreachable)
//                                      → ConnectionFailed(Unreachable = 1)
//   host name does not resolve         → ConnectionFailed(AddressInvalid = 2)
//   relay speaks another version       → ConnectionFailed(VersionMismatch = 3)
//   link drops before the join is answered → ConnectionFailed(ConnectionLost = 4)
//   link drops or times out (linkTimeoutMs) while joined, or the relay stops → Disconnected
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "arplatform/net/transport.h"
#include "engine/core/log.h"

namespace arplatform::net {

inline constexpr uint16_t kDefaultRelayPort = 7777;

struct RelayClientOptions {
  std::string host = "127.0.0.1";
  uint16_t port = kDefaultRelayPort;
  uint32_t connectTimeoutMs = 5000;
  // Unanswered traffic for this long counts as a lost relay. Long enough that a link losing half
  // its datagrams each way (with retransmissions every kMaxRetransmitMs at most) stays up.
  uint32_t linkTimeoutMs = 60000;
};

// Parses "HOST:PORT" (a name or dotted IPv4 address, port 1 to 65535) into `options`; false with
// `error` saying what is wrong otherwise.
bool ParseRelayAddress(std::string_view text, RelayClientOptions& options, std::string& error);

class EnetTransport final : public Transport {
 public:
  EnetTransport(RelayClientOptions options, engine::Log* log);
  ~EnetTransport() override;
  EnetTransport(const EnetTransport&) = delete;
  EnetTransport& operator=(const EnetTransport&) = delete;

  void Submit(ClientMessage message) override;
  void Poll(std::vector<ServerMessage>& out) override;
  std::string BackendVersion() const override { return _backendVersion; }

 private:
  enum class Link { Idle, Connecting, Connected };

  bool StartLink(ErrorCode& failure);
  void Send(const ClientMessage& message);
  void Receive(const ENetEvent& event, std::vector<ServerMessage>& out);
  // Answers for every membership the link carried; `reason` is the relay's disconnect data.
  void LinkDown(bool wasConnected, ErrorCode notConnectedCode, uint32_t reason, std::vector<ServerMessage>& out);
  engine::Log& log() const { return _log != nullptr ? *_log : engine::Log::Current(); }
  std::string Where() const { return _options.host + ":" + std::to_string(_options.port); }

  RelayClientOptions _options;
  engine::Log* _log;
  ENetHost* _host = nullptr;
  ENetPeer* _peer = nullptr;
  Link _link = Link::Idle;
  std::chrono::steady_clock::time_point _deadline;
  std::map<uint32_t, bool> _memberships;  // slot → joined (Joined seen)
  std::vector<ClientMessage> _pending;    // submitted while the link was opening
  std::vector<ServerMessage> _local;      // answers the transport gives itself
  std::string _backendVersion;
};

}  // namespace arplatform::net

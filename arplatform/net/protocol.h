// The messages a client and the session backend exchange (wire protocol version 1), the limits
// the backend enforces and the error codes. The in-process hub passes these structs as they are;
// the relay link encodes them with frame_codec.h. docs/relay-protocol.md gives the byte layout.
//
// A client takes part in sessions through numbered memberships ("slots") that it picks itself;
// every request after a join names its slot, and the backend answers per slot. A slot is used for
// one join only, so answers to a membership that has ended can never be taken for a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "arplatform/net/channel.h"
#include "arplatform/net/peer.h"

namespace arplatform::net {

inline constexpr uint8_t kProtocolVersion = 1;

using Bytes = std::vector<uint8_t>;

// What the backend accepts; larger requests are refused with an error to the sender.
struct Limits {
  size_t maxIdentifierBytes = 256;
  size_t maxTokenBytes = 1024;
  size_t maxMessageBytes = 64 * 1024;
  size_t maxKeyBytes = 256;
  size_t maxValueBytes = 64 * 1024;
  size_t maxKeysPerSession = 1024;
  size_t maxPeersPerSession = 64;
  size_t maxMembershipsPerConnection = 16;
};

// One code space for connection failures (the ConnectionFailed event), refusals of single
// requests (Refused messages, logged by the client) and reasons for ending a membership or link.
// Zero is never used for a failure.
enum class ErrorCode : uint32_t {
  None = 0,
  // The connection or join failed: raised as ConnectionFailed.
  Unreachable = 1,         // no answer from the relay within the connection timeout (refused or down)
  AddressInvalid = 2,      // the relay address does not resolve
  VersionMismatch = 3,     // the relay speaks another protocol version
  ConnectionLost = 4,      // the link dropped before the join completed
  InvalidIdentifier = 5,   // empty, or longer than Limits::maxIdentifierBytes
  InvalidToken = 6,        // longer than Limits::maxTokenBytes
  SessionFull = 7,         // Limits::maxPeersPerSession reached
  TooManyMemberships = 8,  // Limits::maxMembershipsPerConnection reached, or the slot is in use
  StorageFailed = 9,       // the backend could not read or write the key-value store
  // A single request was refused: sent back as Refused, nothing else changes.
  MalformedFrame = 20,
  NotJoined = 21,     // the slot names no membership of this connection
  ForgedSender = 22,  // the sender field names another peer
  MessageTooLarge = 23,
  InvalidKey = 24,  // empty, not UTF-8, or longer than Limits::maxKeyBytes
  ValueTooLarge = 25,
  TooManyKeys = 26,
  // Why a membership or the link ended.
  HostLeft = 40,         // the host left: the session closed for every member
  RelayShutdown = 41,    // the relay is stopping
  LinkLost = 42,         // the link to the relay timed out or dropped
  JoinTimeout = 43,      // the connection held no membership for the relay's join timeout
  ReceiverTooSlow = 44,  // more was queued for the connection than the relay holds for one receiver
  RelayCrowded = 45,     // the relay ran short of connections and this one shared no session with another address
};

const char* ErrorCodeName(ErrorCode code);

// Data flags.
inline constexpr uint8_t kFlagSendToSelf = 1;  // the sender receives its own message too
inline constexpr uint8_t kFlagBroadcast = 2;   // to every other member; the recipient list is ignored
inline constexpr uint8_t kFlagPlatform = 4;    // platform-internal traffic, not shown to scenes
inline constexpr uint8_t kKnownDataFlags = kFlagSendToSelf | kFlagBroadcast | kFlagPlatform;

// Client to backend.
struct JoinRequest {
  uint32_t slot = 0;
  int64_t timestamp = 0;
  Bytes identifier;
  Bytes token;
  bool operator==(const JoinRequest&) const = default;
};
struct LeaveRequest {
  uint32_t slot = 0;
  bool operator==(const LeaveRequest&) const = default;
};
struct DataRequest {
  uint32_t slot = 0;
  Peer sender;  // empty or the sender's own peer; anything else is refused
  Channel channel = Channel::ReliableOrdered;
  uint8_t flags = 0;
  uint32_t tag = 0;
  uint32_t sequence = 0;  // per sender and channel, for UnreliableOrdered's stale filter
  std::vector<Peer> recipients;
  Bytes payload;
  bool operator==(const DataRequest&) const = default;
};
struct StoreValueRequest {
  uint32_t slot = 0;
  std::string key;
  Bytes value;
  bool operator==(const StoreValueRequest&) const = default;
};
using ClientMessage = std::variant<JoinRequest, LeaveRequest, DataRequest, StoreValueRequest>;

// Backend to client.
struct Welcome {
  std::string backendVersion;
  uint32_t maxMessageBytes = 0;
  bool operator==(const Welcome&) const = default;
};
struct Joined {
  uint32_t slot = 0;
  Peer self;
  Peer host;
  std::vector<Peer> peers;  // the other members, in join order
  bool operator==(const Joined&) const = default;
};
struct JoinRefused {
  uint32_t slot = 0;
  ErrorCode code = ErrorCode::None;
  bool operator==(const JoinRefused&) const = default;
};
struct PeerJoined {
  uint32_t slot = 0;
  Peer peer;
  bool operator==(const PeerJoined&) const = default;
};
struct PeerLeft {
  uint32_t slot = 0;
  Peer peer;
  bool operator==(const PeerLeft&) const = default;
};
struct SessionClosed {
  uint32_t slot = 0;
  ErrorCode reason = ErrorCode::None;
  bool operator==(const SessionClosed&) const = default;
};
struct DataDelivery {
  uint32_t slot = 0;
  Peer sender;  // stamped by the backend
  Channel channel = Channel::ReliableOrdered;
  uint8_t flags = 0;  // kFlagPlatform only
  uint32_t tag = 0;
  uint32_t sequence = 0;
  Bytes payload;
  bool operator==(const DataDelivery&) const = default;
};
struct ValueUpdated {
  uint32_t slot = 0;
  std::string key;
  Bytes value;
  bool operator==(const ValueUpdated&) const = default;
};
struct Refused {
  uint32_t slot = 0;  // the slot the refused request named, 0 when it named none
  ErrorCode code = ErrorCode::None;
  std::string reason;
  bool operator==(const Refused&) const = default;
};
using ServerMessage = std::variant<Welcome, Joined, JoinRefused, PeerJoined, PeerLeft, SessionClosed, DataDelivery,
                                   ValueUpdated, Refused>;

}  // namespace arplatform::net

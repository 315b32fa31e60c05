#include "arplatform/net/protocol.h"

namespace arplatform::net {

const char* ErrorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::None:
      return "none";
    case ErrorCode::Unreachable:
      return "relay unreachable";
    case ErrorCode::AddressInvalid:
      return "relay address does not resolve";
    case ErrorCode::VersionMismatch:
      return "protocol version mismatch";
    case ErrorCode::ConnectionLost:
      return "connection lost while joining";
    case ErrorCode::InvalidIdentifier:
      return "invalid session identifier";
    case ErrorCode::InvalidToken:
      return "token too long";
    case ErrorCode::SessionFull:
      return "session full";
    case ErrorCode::TooManyMemberships:
      return "too many memberships on this connection";
    case ErrorCode::StorageFailed:
      return "key-value storage failed";
    case ErrorCode::MalformedFrame:
      return "malformed frame";
    case ErrorCode::NotJoined:
      return "not a member of that session";
    case ErrorCode::ForgedSender:
      return "sender is not the connection's own peer";
    case ErrorCode::MessageTooLarge:
      return "message too large";
    case ErrorCode::InvalidKey:
      return "invalid key";
    case ErrorCode::ValueTooLarge:
      return "value too large";
    case ErrorCode::TooManyKeys:
      return "too many keys in the session";
    case ErrorCode::HostLeft:
      return "the host left";
    case ErrorCode::RelayShutdown:
      return "the relay is shutting down";
    case ErrorCode::LinkLost:
      return "lost the connection to the relay";
    case ErrorCode::JoinTimeout:
      return "joined no session in time";
    case ErrorCode::ReceiverTooSlow:
      return "too much was queued for this device: it reads too slowly";
    case ErrorCode::RelayCrowded:
      return "the relay ran short of connections";
  }
  return "unknown error";
}

}  // namespace arplatform::net

#include "arplatform/net/frame_codec.h"

#include <cstdio>
#include <limits>

#include "engine/core/byte_io.h"

namespace arplatform::net {

namespace {

using ByteWriter = engine::BigEndianWriter;
using ByteReader = engine::BigEndianReader;

// Length prefixes are 16 bits except for values, which are 32 bits; encoders cut nothing, so
// callers check FrameLimitError first.
void Header(ByteWriter& w, FrameType type) {
  w.U8(kProtocolVersion);
  w.U8(static_cast<uint8_t>(type));
}
void ShortBytes(ByteWriter& w, std::span<const uint8_t> bytes) {
  w.U16(static_cast<uint16_t>(bytes.size()));
  w.Raw(bytes);
}
void ShortText(ByteWriter& w, const std::string& text) {
  w.U16(static_cast<uint16_t>(text.size()));
  w.Raw(text);
}
void PeerList(ByteWriter& w, const std::vector<Peer>& peers) {
  w.U16(static_cast<uint16_t>(peers.size()));
  for (const auto& p : peers) w.Id(p.Identifier);
}

struct ClientEncoder {
  ByteWriter& w;
  void operator()(const JoinRequest& m) {
    Header(w, FrameType::Join);
    w.U32(m.slot);
    w.I64(m.timestamp);
    ShortBytes(w, m.identifier);
    ShortBytes(w, m.token);
  }
  void operator()(const LeaveRequest& m) {
    Header(w, FrameType::Leave);
    w.U32(m.slot);
  }
  void operator()(const DataRequest& m) {
    Header(w, FrameType::Data);
    w.U32(m.slot);
    w.Id(m.sender.Identifier);
    w.U8(static_cast<uint8_t>(m.channel));
    w.U8(m.flags);
    w.U32(m.tag);
    w.U32(m.sequence);
    PeerList(w, m.recipients);
    w.Raw(m.payload);
  }
  void operator()(const StoreValueRequest& m) {
    Header(w, FrameType::StoreValue);
    w.U32(m.slot);
    ShortText(w, m.key);
    w.U32(static_cast<uint32_t>(m.value.size()));
    w.Raw(m.value);
  }
};

struct ServerEncoder {
  ByteWriter& w;
  void operator()(const Welcome& m) {
    Header(w, FrameType::Welcome);
    ShortText(w, m.backendVersion);
    w.U32(m.maxMessageBytes);
  }
  void operator()(const Joined& m) {
    Header(w, FrameType::Joined);
    w.U32(m.slot);
    w.Id(m.self.Identifier);
    w.Id(m.host.Identifier);
    PeerList(w, m.peers);
  }
  void operator()(const JoinRefused& m) {
    Header(w, FrameType::JoinRefused);
    w.U32(m.slot);
    w.U32(static_cast<uint32_t>(m.code));
  }
  void operator()(const PeerJoined& m) {
    Header(w, FrameType::PeerJoined);
    w.U32(m.slot);
    w.Id(m.peer.Identifier);
  }
  void operator()(const PeerLeft& m) {
    Header(w, FrameType::PeerLeft);
    w.U32(m.slot);
    w.Id(m.peer.Identifier);
  }
  void operator()(const SessionClosed& m) {
    Header(w, FrameType::SessionClosed);
    w.U32(m.slot);
    w.U32(static_cast<uint32_t>(m.reason));
  }
  void operator()(const DataDelivery& m) {
    Header(w, FrameType::DataDelivery);
    w.U32(m.slot);
    w.Id(m.sender.Identifier);
    w.U8(static_cast<uint8_t>(m.channel));
    w.U8(m.flags);
    w.U32(m.tag);
    w.U32(m.sequence);
    w.Raw(m.payload);
  }
  void operator()(const ValueUpdated& m) {
    Header(w, FrameType::ValueUpdated);
    w.U32(m.slot);
    ShortText(w, m.key);
    w.U32(static_cast<uint32_t>(m.value.size()));
    w.Raw(m.value);
  }
  void operator()(const Refused& m) {
    Header(w, FrameType::Refused);
    w.U32(m.slot);
    w.U32(static_cast<uint32_t>(m.code));
    ShortText(w, m.reason);
  }
};

// The encoded size of a message and the first field its prefix cannot express; mirrors the
// encoders above field by field.
class FrameSize {
 public:
  void Fixed(size_t n) { _size += n; }
  void Short(size_t n, const char* what) { Prefixed(n, 2, 0xFFFF, what); }
  void Long(size_t n, const char* what) { Prefixed(n, 4, 0xFFFFFFFFu, what); }
  void Peers(size_t n) {
    if (n > 0xFFFF) Fail(std::to_string(n) + " peers exceed the 65535 a peer count can say");
    _size += 2 + 16 * n;
  }
  std::string Error(const char* type) const {
    if (!_error.empty()) return std::string(type) + " frame: " + _error;
    if (_size > kMaxFrameBytes)
      return std::string(type) + " frame of " + std::to_string(_size) + " bytes exceeds the frame limit of " +
             std::to_string(kMaxFrameBytes);
    return {};
  }
  size_t Size() const { return _size; }

 private:
  void Prefixed(size_t n, size_t width, size_t max, const char* what) {
    if (n > max)
      Fail(std::string(what) + " of " + std::to_string(n) + " bytes exceeds the " + std::to_string(max) + " its " +
           std::to_string(8 * width) + "-bit length can say");
    _size += width + n;
  }
  void Fail(std::string why) {
    if (_error.empty()) _error = std::move(why);
  }
  size_t _size = 2;  // version and type
  std::string _error;
};

struct ClientSizer {
  FrameSize& s;
  std::string operator()(const JoinRequest& m) {
    s.Fixed(4 + 8);
    s.Short(m.identifier.size(), "the identifier");
    s.Short(m.token.size(), "the token");
    return s.Error("Join");
  }
  std::string operator()(const LeaveRequest&) {
    s.Fixed(4);
    return s.Error("Leave");
  }
  std::string operator()(const DataRequest& m) {
    s.Fixed(4 + 16 + 1 + 1 + 4 + 4);
    s.Peers(m.recipients.size());
    s.Fixed(m.payload.size());
    return s.Error("Data");
  }
  std::string operator()(const StoreValueRequest& m) {
    s.Fixed(4);
    s.Short(m.key.size(), "the key");
    s.Long(m.value.size(), "the value");
    return s.Error("StoreValue");
  }
};

struct ServerSizer {
  FrameSize& s;
  std::string operator()(const Welcome& m) {
    s.Short(m.backendVersion.size(), "the version text");
    s.Fixed(4);
    return s.Error("Welcome");
  }
  std::string operator()(const Joined& m) {
    s.Fixed(4 + 16 + 16);
    s.Peers(m.peers.size());
    return s.Error("Joined");
  }
  std::string operator()(const JoinRefused&) { return s.Error("JoinRefused"); }
  std::string operator()(const PeerJoined&) { return s.Error("PeerJoined"); }
  std::string operator()(const PeerLeft&) { return s.Error("PeerLeft"); }
  std::string operator()(const SessionClosed&) { return s.Error("SessionClosed"); }
  std::string operator()(const DataDelivery& m) {
    s.Fixed(4 + 16 + 1 + 1 + 4 + 4 + m.payload.size());
    return s.Error("DataDelivery");
  }
  std::string operator()(const ValueUpdated& m) {
    s.Fixed(4);
    s.Short(m.key.size(), "the key");
    s.Long(m.value.size(), "the value");
    return s.Error("ValueUpdated");
  }
  std::string operator()(const Refused& m) {
    s.Fixed(4 + 4);
    s.Short(m.reason.size(), "the reason");
    return s.Error("Refused");
  }
};

std::string Hex2(uint8_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", v);
  return buf;
}

// Shared field readers; each returns false with the reader failed or `error` set.
bool ReadShortBytes(ByteReader& r, Bytes& out, const char* lengthWhat, const char* what) {
  uint16_t n = 0;
  return r.U16(n, lengthWhat) && r.Raw(n, out, what);
}
bool ReadShortText(ByteReader& r, std::string& out, const char* lengthWhat, const char* what) {
  uint16_t n = 0;
  return r.U16(n, lengthWhat) && r.Text(n, out, what);
}
bool ReadPeerList(ByteReader& r, std::vector<Peer>& out) {
  uint16_t n = 0;
  if (!r.U16(n, "the peer count")) return false;
  if (!r.Require(static_cast<size_t>(n) * 16, "the peer list")) return false;
  out.resize(n);
  for (auto& p : out)
    if (!r.Id(p.Identifier, "a peer")) return false;
  return true;
}
bool ReadChannel(ByteReader& r, Channel& channel, std::string& error) {
  uint8_t v = 0;
  if (!r.U8(v)) return false;
  if (v >= kChannelCount) {
    error = "invalid channel " + std::to_string(v) + " (0 to 3 are defined)";
    return false;
  }
  channel = static_cast<Channel>(v);
  return true;
}
bool ReadFlags(ByteReader& r, uint8_t& flags, uint8_t allowed, std::string& error) {
  if (!r.U8(flags)) return false;
  if ((flags & ~allowed) != 0) {
    error = "unknown flag bits " + Hex2(static_cast<uint8_t>(flags & ~allowed));
    return false;
  }
  return true;
}
bool ReadLongBytes(ByteReader& r, Bytes& out, const char* what) {
  uint32_t n = 0;
  return r.U32(n, "the value length") && r.Raw(n, out, what);
}
bool ReadCode(ByteReader& r, ErrorCode& code, const char* what) {
  uint32_t v = 0;
  if (!r.U32(v, what)) return false;
  code = static_cast<ErrorCode>(v);
  return true;
}

const char* TypeName(FrameType t) {
  switch (t) {
    case FrameType::Join:
      return "Join";
    case FrameType::Leave:
      return "Leave";
    case FrameType::Data:
      return "Data";
    case FrameType::StoreValue:
      return "StoreValue";
    case FrameType::Welcome:
      return "Welcome";
    case FrameType::Joined:
      return "Joined";
    case FrameType::JoinRefused:
      return "JoinRefused";
    case FrameType::PeerJoined:
      return "PeerJoined";
    case FrameType::PeerLeft:
      return "PeerLeft";
    case FrameType::SessionClosed:
      return "SessionClosed";
    case FrameType::DataDelivery:
      return "DataDelivery";
    case FrameType::ValueUpdated:
      return "ValueUpdated";
    case FrameType::Refused:
      return "Refused";
  }
  return "?";
}

// Reads the version and type bytes; on success `type` holds the raw type byte.
bool ReadHeader(ByteReader& r, uint8_t& type, std::string& error) {
  uint8_t version = 0;
  if (!r.U8(version) || !r.U8(type)) {
    error = "frame of " + std::to_string(r.Offset() + r.Remaining()) + " bytes is shorter than its 2-byte header";
    return false;
  }
  if (version != kProtocolVersion) {
    error = "unsupported protocol version " + std::to_string(version) + " (this side speaks " +
            std::to_string(kProtocolVersion) + ")";
    return false;
  }
  return true;
}

// Turns the reader's state into the final result for a frame of type `type`.
template <typename Result, typename Message>
Result Finish(ByteReader& r, FrameType type, bool ok, std::string& error, Message&& message) {
  Result result;
  if (ok && error.empty() && !r.Failed() && r.Remaining() != 0) {
    error = std::to_string(r.Remaining()) + " unexpected bytes after the end";
  }
  if (!ok || !error.empty() || r.Failed()) {
    std::string why = !error.empty() ? error : r.Error();
    result.error = std::string(TypeName(type)) + " frame: " + why;
    return result;
  }
  result.message = std::forward<Message>(message);
  return result;
}

}  // namespace

std::vector<uint8_t> EncodeFrame(const ClientMessage& message) {
  FrameSize size;
  std::visit(ClientSizer{size}, message);
  std::vector<uint8_t> out;
  out.reserve(size.Size());  // one allocation, not one per doubling
  ByteWriter w(out);
  std::visit(ClientEncoder{w}, message);
  return out;
}

std::vector<uint8_t> EncodeFrame(const ServerMessage& message) {
  FrameSize size;
  std::visit(ServerSizer{size}, message);
  std::vector<uint8_t> out;
  out.reserve(size.Size());  // one allocation, not one per doubling
  ByteWriter w(out);
  std::visit(ServerEncoder{w}, message);
  return out;
}

std::string FrameLimitError(const ClientMessage& message) {
  FrameSize size;
  return std::visit(ClientSizer{size}, message);
}

std::string FrameLimitError(const ServerMessage& message) {
  FrameSize size;
  return std::visit(ServerSizer{size}, message);
}

Decoded<ClientMessage> DecodeClientFrame(std::span<const uint8_t> frame) {
  using Result = Decoded<ClientMessage>;
  ByteReader r(frame);
  std::string error;
  uint8_t rawType = 0;
  if (!ReadHeader(r, rawType, error)) return Result{std::nullopt, error};
  const auto type = static_cast<FrameType>(rawType);
  switch (type) {
    case FrameType::Join: {
      JoinRequest m;
      bool ok = r.U32(m.slot, "the slot") && r.I64(m.timestamp, "the timestamp") &&
                ReadShortBytes(r, m.identifier, "the identifier length", "the identifier") &&
                ReadShortBytes(r, m.token, "the token length", "the token");
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    case FrameType::Leave: {
      LeaveRequest m;
      bool ok = r.U32(m.slot, "the slot");
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    case FrameType::Data: {
      DataRequest m;
      bool ok = r.U32(m.slot, "the slot") && r.Id(m.sender.Identifier, "the sender") &&
                ReadChannel(r, m.channel, error) && ReadFlags(r, m.flags, kKnownDataFlags, error) &&
                r.U32(m.tag, "the tag") && r.U32(m.sequence, "the sequence number") && ReadPeerList(r, m.recipients);
      if (ok) r.Rest(m.payload);
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    case FrameType::StoreValue: {
      StoreValueRequest m;
      bool ok = r.U32(m.slot, "the slot") && ReadShortText(r, m.key, "the key length", "the key") &&
                ReadLongBytes(r, m.value, "the value");
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    default:
      break;
  }
  return Result{std::nullopt, "unknown client frame type " + Hex2(rawType)};
}

Decoded<ServerMessage> DecodeServerFrame(std::span<const uint8_t> frame) {
  using Result = Decoded<ServerMessage>;
  ByteReader r(frame);
  std::string error;
  uint8_t rawType = 0;
  if (!ReadHeader(r, rawType, error)) return Result{std::nullopt, error};
  const auto type = static_cast<FrameType>(rawType);
  switch (type) {
    case FrameType::Welcome: {
      Welcome m;
      bool ok = ReadShortText(r, m.backendVersion, "the version text length", "the version text") &&
                r.U32(m.maxMessageBytes, "the message limit");
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    case FrameType::Joined: {
      Joined m;
      bool ok = r.U32(m.slot, "the slot") && r.Id(m.self.Identifier, "the own peer") &&
                r.Id(m.host.Identifier, "the host peer") && ReadPeerList(r, m.peers);
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    case FrameType::JoinRefused: {
      JoinRefused m;
      bool ok = r.U32(m.slot, "the slot") && ReadCode(r, m.code, "the error code");
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    case FrameType::PeerJoined: {
      PeerJoined m;
      bool ok = r.U32(m.slot, "the slot") && r.Id(m.peer.Identifier, "the peer");
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    case FrameType::PeerLeft: {
      PeerLeft m;
      bool ok = r.U32(m.slot, "the slot") && r.Id(m.peer.Identifier, "the peer");
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    case FrameType::SessionClosed: {
      SessionClosed m;
      bool ok = r.U32(m.slot, "the slot") && ReadCode(r, m.reason, "the reason");
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    case FrameType::DataDelivery: {
      DataDelivery m;
      bool ok = r.U32(m.slot, "the slot") && r.Id(m.sender.Identifier, "the sender") &&
                ReadChannel(r, m.channel, error) && ReadFlags(r, m.flags, kFlagPlatform, error) &&
                r.U32(m.tag, "the tag") && r.U32(m.sequence, "the sequence number");
      if (ok) r.Rest(m.payload);
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    case FrameType::ValueUpdated: {
      ValueUpdated m;
      bool ok = r.U32(m.slot, "the slot") && ReadShortText(r, m.key, "the key length", "the key") &&
                ReadLongBytes(r, m.value, "the value");
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    case FrameType::Refused: {
      Refused m;
      bool ok = r.U32(m.slot, "the slot") && ReadCode(r, m.code, "the error code") &&
                ReadShortText(r, m.reason, "the reason length", "the reason");
      return Finish<Result>(r, type, ok, error, std::move(m));
    }
    default:
      break;
  }
  return Result{std::nullopt, "unknown relay frame type " + Hex2(rawType)};
}

}  // namespace arplatform::net

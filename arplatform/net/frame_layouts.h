// The relay frames, each described once: FrameLayout<Message> gives a message's type byte, its
// name in errors and its fields in wire order (engine/core/wire_fields.h), after the two header
// bytes (protocol version, type). frame_codec.cpp encodes, decodes, sizes and names every
// alternative of ClientMessage and ServerMessage from these layouts, so a message added to either
// variant without a layout does not compile, and the tests round-trip every alternative. Byte
// layout: docs/relay-protocol.md.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "arplatform/net/peer_field.h"
#include "arplatform/net/protocol.h"
#include "engine/core/wire_fields.h"

namespace arplatform::net {

// The encoded size of a message and the first field its prefix cannot express.
class FrameSize {
 public:
  // For bytes without a length prefix. A payload that runs to the end of the frame is counted here
  // too, so only the total limits it.
  void Fixed(size_t n) { _size += n; }
  // Counts a length of `width` bytes and the `n` bytes after it; a 5-byte key with a 16-bit length
  // adds 7. Any width other than 2 gets the 32-bit maximum.
  void Prefixed(size_t n, size_t width, const char* what) {
    const size_t max = width == 2 ? 0xFFFF : 0xFFFFFFFFu;
    if (n > max)
      Fail(std::string(what) + " of " + std::to_string(n) + " bytes exceeds the " + std::to_string(max) + " its " +
           std::to_string(8 * width) + "-bit length can say");
    // The sum goes on after a failure, which does not matter because Error prefers the field's
    // message to the size.
    _size += width + n;
  }
  // Two bytes of count and 16 for each peer, so 3 peers take 50 bytes.
  void Peers(size_t n) {
    if (n > 0xFFFF) Fail(std::to_string(n) + " peers exceed the 65535 a peer count can say");
    _size += 2 + 16 * n;
  }
  size_t Size() const { return _size; }
  // A field that cannot be expressed is reported before the total, since it is the more exact
  // cause. A frame of exactly `limit` bytes still fits and gives an empty text.
  std::string Error(const char* type, size_t limit) const {
    if (!_error.empty()) return std::string(type) + " frame: " + _error;
    if (_size > limit)
      return std::string(type) + " frame of " + std::to_string(_size) + " bytes exceeds the frame limit of " +
             std::to_string(limit);
    return {};
  }

 private:
  // Later failures are ignored, so the text names the first field measured that does not fit.
  void Fail(std::string why) {
    if (_error.empty()) _error = std::move(why);
  }
  size_t _size = 2;  // version and type
  std::string _error;
};

namespace frame {

// Bytes or text after a 16- or 32-bit length.
template <typename Container, typename Length>
struct Prefixed {
  // Names the length itself in a truncation error, such as "the key length", while `what` names
  // the contents, "the key".
  const char* lengthWhat;

  // The cast keeps only the low bits of a size that is too big: 70000 would go out as 4464,
  // followed by all 70000 bytes. FrameLimitError has to turn such a message away first.
  template <std::endian O>
  void Write(engine::ByteWriter<O>& w, const Container& v) const {
    if constexpr (sizeof(Length) == 2) w.U16(static_cast<uint16_t>(v.size()));
    if constexpr (sizeof(Length) == 4) w.U32(static_cast<uint32_t>(v.size()));
    w.Raw(std::span(reinterpret_cast<const uint8_t*>(v.data()), v.size()));
  }
  // Reads the length and then that many bytes. A cut inside the length is reported under
  // `lengthWhat`, one inside the contents under `what`.
  template <std::endian O>
  bool Read(engine::ByteReader<O>& r, Container& v, const char* what) const {
    Length n = 0;
    bool ok = false;
    if constexpr (sizeof(Length) == 2) ok = r.U16(n, lengthWhat);
    if constexpr (sizeof(Length) == 4) ok = r.U32(n, lengthWhat);
    if (!ok) return false;
    // Chosen at compile time, so only the reader call that matches the container is instantiated.
    if constexpr (std::is_same_v<Container, std::string>)
      return r.Text(n, v, what);
    else
      return r.Raw(n, v, what);
  }
  void Measure(const Container& v, FrameSize& s, const char* what) const { s.Prefixed(v.size(), sizeof(Length), what); }
  // Built from characters so that one sample serves text and byte containers alike, and not empty
  // so that a round trip moves real contents.
  Container Sample() const {
    const std::string_view text = "Color";
    return Container(text.begin(), text.end());
  }
};
using ShortBytes = Prefixed<Bytes, uint16_t>;
using ShortText = Prefixed<std::string, uint16_t>;
using LongBytes = Prefixed<Bytes, uint32_t>;

// A 16-bit count of peers, then the peers.
struct PeerList {
  template <std::endian O>
  void Write(engine::ByteWriter<O>& w, const std::vector<Peer>& peers) const {
    // The count is cut to 16 bits here, so more than 65535 peers must be refused before encoding.
    w.U16(static_cast<uint16_t>(peers.size()));
    for (const Peer& p : peers) w.Id(p.Identifier);
  }
  template <std::endian O>
  bool Read(engine::ByteReader<O>& r, std::vector<Peer>& peers, const char*) const {
    uint16_t n = 0;
    // The bytes of all peers must be present before the vector grows, so a short frame that claims
    // 65535 peers is refused without allocating room for them.
    if (!r.U16(n, "the peer count") || !r.Require(static_cast<size_t>(n) * 16, "the peer list")) return false;
    peers.resize(n);
    for (Peer& p : peers)
      if (!r.Id(p.Identifier, "a peer")) return false;
    return true;
  }
  // The field name goes unused because FrameSize::Peers words its own error.
  void Measure(const std::vector<Peer>& peers, FrameSize& s, const char*) const { s.Peers(peers.size()); }
  // Two different peers, so a wrong count or order shows in the round trip.
  std::vector<Peer> Sample() const {
    return {Peer{*engine::Guid::Parse("7c9e6679-7425-40de-944b-e07fc1f90ae7")},
            Peer{*engine::Guid::Parse("16fd2706-8baf-433b-82eb-8c7fada847da")}};
  }
};

// A single byte on the wire. The fixed-size fields here state kBytes, where those of varying size
// have a Measure method.
struct ChannelField {
  static constexpr size_t kBytes = 1;
  template <std::endian O>
  void Write(engine::ByteWriter<O>& w, Channel c) const {
    w.U8(static_cast<uint8_t>(c));
  }
  template <std::endian O>
  bool Read(engine::ByteReader<O>& r, Channel& c, const char* what) const {
    uint8_t v = 0;
    if (!r.U8(v, what)) return false;
    // Checked before the cast, so a decoded message never holds a channel number of kChannelCount
    // or above. The "0 to 3" is plain text and has to be kept in step with that constant.
    if (v >= kChannelCount) return r.Fail("invalid channel " + std::to_string(v) + " (0 to 3 are defined)");
    c = static_cast<Channel>(v);
    return true;
  }
  Channel Sample() const { return Channel::UnreliableOrdered; }
};

// Flag bits, of which only `allowed` may be set.
struct Flags {
  // Each layout sets its own mask: Data passes kKnownDataFlags, DataDelivery only kFlagPlatform.
  uint8_t allowed;
  static constexpr size_t kBytes = 1;
  template <std::endian O>
  void Write(engine::ByteWriter<O>& w, uint8_t flags) const {
    // The byte goes out as given. The mask is applied on reading, so a bit outside it makes the
    // receiver refuse the frame.
    w.U8(flags);
  }
  template <std::endian O>
  bool Read(engine::ByteReader<O>& r, uint8_t& flags, const char* what) const {
    if (!r.U8(flags, what)) return false;
    if ((flags & ~allowed) == 0) return true;
    static const char* digits = "0123456789abcdef";
    // Only the offending bits are reported: with 0x81 received and 0x01 allowed, 0x80 is left, and
    // its halves 8 and 0 pick the digits "80".
    const auto unknown = static_cast<uint8_t>(flags & ~allowed);
    return r.Fail(std::string("unknown flag bits 0x") + digits[unknown >> 4] + digits[unknown & 15]);
  }
  // Sets every allowed bit at once, the fullest value that Read accepts.
  uint8_t Sample() const { return allowed; }
};

// Bytes that run to the end of the frame.
struct Rest {
  // No length is written, so this can only be the last field of a layout; Read would take anything
  // after it as payload.
  template <std::endian O>
  void Write(engine::ByteWriter<O>& w, const Bytes& v) const {
    w.Raw(v);
  }
  template <std::endian O>
  bool Read(engine::ByteReader<O>& r, Bytes& v, const char*) const {
    // Cannot fail: with nothing left, the result is an empty payload.
    r.Rest(v);
    return true;
  }
  void Measure(const Bytes& v, FrameSize& s, const char*) const { s.Fixed(v.size()); }
  Bytes Sample() const { return {0xde, 0xad}; }
};

using Slot = engine::wire::Int<uint32_t>;
using U32 = engine::wire::Int<uint32_t>;
using Code = engine::wire::Int<ErrorCode>;  // any value: a code this side does not know stays a number

}  // namespace frame

// Each specialization supplies kType, kName and Fields(). The order of the tuple is the order on
// the wire, so moving an entry changes the protocol, and the strings in it end up in error texts.
template <typename Message>
struct FrameLayout;

// At least 18 bytes: header 2, slot 4, timestamp 8 and two 16-bit lengths. The negative timestamp
// sample shows whether the sign survives a round trip.
template <>
struct FrameLayout<JoinRequest> {
  using M = JoinRequest;
  static constexpr uint8_t kType = 0x01;
  static constexpr const char* kName = "Join";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}},
                      Field{"the timestamp", &M::timestamp, engine::wire::Int<int64_t>{.sample = -5}},
                      Field{"the identifier", &M::identifier, frame::ShortBytes{"the identifier length"}},
                      Field{"the token", &M::token, frame::ShortBytes{"the token length"}}};
  }
};

// Six bytes in all, header and slot; a seventh is refused as unexpected.
template <>
struct FrameLayout<LeaveRequest> {
  using M = LeaveRequest;
  static constexpr uint8_t kType = 0x02;
  static constexpr const char* kName = "Leave";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}}};
  }
};

// Without recipients the fixed part takes 2 + 4 + 16 + 1 + 1 + 4 + 4 + 2 = 34 bytes, and each
// recipient adds 16. The payload has no length, so it must stay last.
template <>
struct FrameLayout<DataRequest> {
  using M = DataRequest;
  static constexpr uint8_t kType = 0x03;
  static constexpr const char* kName = "Data";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}},
                      Field{"the sender", &M::sender, PeerField{}},
                      Field{"the channel", &M::channel, frame::ChannelField{}},
                      Field{"the flag byte", &M::flags, frame::Flags{kKnownDataFlags}},
                      Field{"the tag", &M::tag, frame::U32{}},
                      Field{"the sequence number", &M::sequence, frame::U32{}},
                      Field{"the recipients", &M::recipients, frame::PeerList{}},
                      Field{"the payload", &M::payload, frame::Rest{}}};
  }
};

// The value has a 32-bit length and may pass 65535 bytes, which the key may not; the frame limit
// bounds both together.
template <>
struct FrameLayout<StoreValueRequest> {
  using M = StoreValueRequest;
  static constexpr uint8_t kType = 0x04;
  static constexpr const char* kName = "StoreValue";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}},
                      Field{"the key", &M::key, frame::ShortText{"the key length"}},
                      Field{"the value", &M::value, frame::LongBytes{"the value length"}}};
  }
};

// The one layout that does not begin with a slot. Types sent by the backend run from 0x81 and
// those of clients from 0x01, so neither decoder can mistake one direction for the other.
template <>
struct FrameLayout<Welcome> {
  using M = Welcome;
  static constexpr uint8_t kType = 0x81;
  static constexpr const char* kName = "Welcome";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the version text", &M::backendVersion, frame::ShortText{"the version text length"}},
                      Field{"the message limit", &M::maxMessageBytes, frame::U32{}}};
  }
};

// The own peer and the host share a type and a codec, so swapping them would still compile and
// pass a round trip while changing the meaning on the wire. With no other members the frame has 40
// bytes.
template <>
struct FrameLayout<Joined> {
  using M = Joined;
  static constexpr uint8_t kType = 0x82;
  static constexpr const char* kName = "Joined";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}}, Field{"the own peer", &M::self, PeerField{}},
                      Field{"the host peer", &M::host, PeerField{}},
                      Field{"the other members", &M::peers, frame::PeerList{}}};
  }
};

// Carries a code without text; Refused is the layout that adds one.
template <>
struct FrameLayout<JoinRefused> {
  using M = JoinRefused;
  static constexpr uint8_t kType = 0x83;
  static constexpr const char* kName = "JoinRefused";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}}, Field{"the error code", &M::code, frame::Code{}}};
  }
};

// PeerJoined and PeerLeft have the same fields, so only the type byte tells them apart.
template <>
struct FrameLayout<PeerJoined> {
  using M = PeerJoined;
  static constexpr uint8_t kType = 0x84;
  static constexpr const char* kName = "PeerJoined";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}}, Field{"the peer", &M::peer, PeerField{}}};
  }
};

template <>
struct FrameLayout<PeerLeft> {
  using M = PeerLeft;
  static constexpr uint8_t kType = 0x85;
  static constexpr const char* kName = "PeerLeft";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}}, Field{"the peer", &M::peer, PeerField{}}};
  }
};

// The reason is an error code here, not text as in Refused.
template <>
struct FrameLayout<SessionClosed> {
  using M = SessionClosed;
  static constexpr uint8_t kType = 0x86;
  static constexpr const char* kName = "SessionClosed";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}}, Field{"the reason", &M::reason, frame::Code{}}};
  }
};

// Differs from Data in having no recipient list, which makes the fixed part 32 bytes, and in
// accepting kFlagPlatform as the only flag.
template <>
struct FrameLayout<DataDelivery> {
  using M = DataDelivery;
  static constexpr uint8_t kType = 0x87;
  static constexpr const char* kName = "DataDelivery";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}},
                      Field{"the sender", &M::sender, PeerField{}},
                      Field{"the channel", &M::channel, frame::ChannelField{}},
                      Field{"the flag byte", &M::flags, frame::Flags{kFlagPlatform}},
                      Field{"the tag", &M::tag, frame::U32{}},
                      Field{"the sequence number", &M::sequence, frame::U32{}},
                      Field{"the payload", &M::payload, frame::Rest{}}};
  }
};

// Has the fields of StoreValue under another type byte. With a one-byte key, 4194304 - 13 =
// 4194291 bytes are left for the value.
template <>
struct FrameLayout<ValueUpdated> {
  using M = ValueUpdated;
  static constexpr uint8_t kType = 0x88;
  static constexpr const char* kName = "ValueUpdated";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}},
                      Field{"the key", &M::key, frame::ShortText{"the key length"}},
                      Field{"the value", &M::value, frame::LongBytes{"the value length"}}};
  }
};

// The reason is text of up to 65535 bytes; FrameLimitError rejects a longer one.
template <>
struct FrameLayout<Refused> {
  using M = Refused;
  static constexpr uint8_t kType = 0x89;
  static constexpr const char* kName = "Refused";
  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{Field{"the slot", &M::slot, frame::Slot{}}, Field{"the error code", &M::code, frame::Code{}},
                      Field{"the reason", &M::reason, frame::ShortText{"the reason length"}}};
  }
};

}  // namespace arplatform::net

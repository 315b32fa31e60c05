/*
 * Turns messages into frames and back, with each message type's FrameLayout as the single
 * description of its fields. A frame is a version byte, a type byte and then the fields in layout
 * order. Encoding and measuring find the layout by visiting the variant, while decoding compares
 * the type byte with each alternative's kType. Encoding does not check limits itself, so a sender
 * has to ask FrameLimitError first.
 */
#include "arplatform/net/frame_codec.h"

#include <cstdio>
#include <type_traits>
#include <utility>

#include "arplatform/net/frame_layouts.h"
#include "engine/core/byte_io.h"

namespace arplatform::net {

namespace {

// Calls `f(std::type_identity<Alternative>{})` for each alternative of `Variant` until one
// returns true; true when one did.
template <typename Variant, typename F>
bool AnyAlternative(F&& f) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    // The fold over || stops at the first true, so later alternatives are not tried. type_identity
    // passes the type without constructing a message.
    return (f(std::type_identity<std::variant_alternative_t<I, Variant>>{}) || ...);
  }
  (std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// Compares each pair of type bytes at compile time. With a duplicate, Decode would always pick the
// earlier alternative and the later one could never be read.
template <typename Variant>
constexpr bool TypesAreDistinct() {
  return []<size_t... I>(std::index_sequence<I...>) {
    constexpr uint8_t types[] = {FrameLayout<std::variant_alternative_t<I, Variant>>::kType...};
    for (size_t i = 0; i < sizeof...(I); ++i)
      for (size_t j = i + 1; j < sizeof...(I); ++j)
        if (types[i] == types[j]) return false;
    return true;
  }
  (std::make_index_sequence<std::variant_size_v<Variant>>{});
}
static_assert(TypesAreDistinct<ClientMessage>() && TypesAreDistinct<ServerMessage>(),
              "two frames of one direction share a type byte");

// The frame's size and the first field its prefix cannot express, from the layout's fields: a
// fixed size, or the encoding's own measure of the value.
template <typename Layout, typename Message>
FrameSize SizeOf(const Message& m) {
  FrameSize size;
  engine::wire::ForEachField<Layout>([&](const auto& field) {
    using Encoding = std::decay_t<decltype(field.encoding)>;
    if constexpr (requires { Encoding::kBytes; })
      size.Fixed(Encoding::kBytes);
    else
      field.encoding.Measure(m.*field.member, size, field.what);
  });
  return size;
}

template <typename Variant>
std::vector<uint8_t> Encode(const Variant& message) {
  std::vector<uint8_t> out;
  std::visit(
      [&](const auto& m) {
        using Layout = FrameLayout<std::decay_t<decltype(m)>>;
        out.reserve(SizeOf<Layout>(m).Size());  // one allocation, not one per doubling
        engine::BigEndianWriter w(out);
        w.U8(kProtocolVersion);
        w.U8(Layout::kType);
        engine::wire::WriteFieldsAs<Layout>(w, m);
      },
      message);
  return out;
}

template <typename Variant>
std::string LimitError(const Variant& message) {
  return std::visit(
      [](const auto& m) {
        using Layout = FrameLayout<std::decay_t<decltype(m)>>;
        // An empty text means the message fits; EnetTransport::Send relies on that.
        return SizeOf<Layout>(m).Error(Layout::kName, kMaxFrameBytes);
      },
      message);
}

std::string Hex2(uint8_t v) {
  char buf[8];
  // Pads to two digits, so 7 prints as 0x07.
  std::snprintf(buf, sizeof buf, "0x%02x", v);
  return buf;
}

// `direction` names the frames in the unknown-type error ("client", "relay").
template <typename Variant>
Decoded<Variant> Decode(std::span<const uint8_t> frame, const char* direction) {
  // Each way out sets either the message or an error text, not both.
  Decoded<Variant> result;
  engine::BigEndianReader r(frame);
  uint8_t version = 0, type = 0;
  if (!r.U8(version) || !r.U8(type)) {
    result.error = "frame of " + std::to_string(frame.size()) + " bytes is shorter than its 2-byte header";
    return result;
  }
  // Checked before the type byte is interpreted, so a frame of another version is reported as that
  // and not as an unknown type.
  if (version != kProtocolVersion) {
    result.error = "unsupported protocol version " + std::to_string(version) + " (this side speaks " +
                   std::to_string(kProtocolVersion) + ")";
    return result;
  }
  const bool known = AnyAlternative<Variant>([&](auto alternative) {
    using Message = typename decltype(alternative)::type;
    using Layout = FrameLayout<Message>;
    if (type != Layout::kType) return false;
    Message m;
    // A frame must be used up exactly: if the fields take 10 bytes and 12 follow the header, the 2
    // left over fail it. Going through r.Fail lets both kinds of failure share the report below.
    if (engine::wire::ReadFieldsAs<Layout>(r, m) && r.Remaining() != 0)
      r.Fail(std::to_string(r.Remaining()) + " unexpected bytes after the end");
    if (r.Failed())
      result.error = std::string(Layout::kName) + " frame: " + r.Error();
    else
      result.message = std::move(m);
    // True means the type byte was recognised, even if the fields were bad, which keeps the
    // unknown-type error from replacing the more exact one.
    return true;
  });
  if (!known) result.error = std::string("unknown ") + direction + " frame type " + Hex2(type);
  return result;
}

}  // namespace

std::vector<uint8_t> EncodeFrame(const ClientMessage& message) { return Encode(message); }
std::vector<uint8_t> EncodeFrame(const ServerMessage& message) { return Encode(message); }
std::string FrameLimitError(const ClientMessage& message) { return LimitError(message); }
std::string FrameLimitError(const ServerMessage& message) { return LimitError(message); }
// Type bytes are checked for uniqueness only within one direction, so the receiver must pick the
// decoder by who sent the frame: this one for frames from a client, DecodeServerFrame for those
// from the relay.
Decoded<ClientMessage> DecodeClientFrame(std::span<const uint8_t> frame) {
  return Decode<ClientMessage>(frame, "client");
}
Decoded<ServerMessage> DecodeServerFrame(std::span<const uint8_t> frame) {
  return Decode<ServerMessage>(frame, "relay");
}

}  // namespace arplatform::net

// Encoding and decoding of relay frames (wire protocol version 1; layout in
// docs/relay-protocol.md). Decoding is strict and total: any byte string gives either one
// message or an error text that says what was wrong and where (wrong version, unknown type,
// truncated field, bytes after the end, bad channel or flags). It never throws or reads out of
// bounds; callers log the error and drop the frame. Encoding writes what it is given: a sender
// first asks FrameLimitError whether the message fits in a frame at all. Every frame's type byte,
// name and fields are described once, in frame_layouts.h.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arplatform/net/protocol.h"

namespace arplatform::net {

// The largest frame either side accepts from ENet; larger ones are never sent.
inline constexpr size_t kMaxFrameBytes = 4 * 1024 * 1024;

template <typename Message>
struct Decoded {
  std::optional<Message> message;
  std::string error;  // set exactly when `message` is empty
  explicit operator bool() const { return message.has_value(); }
};

std::vector<uint8_t> EncodeFrame(const ClientMessage& message);
std::vector<uint8_t> EncodeFrame(const ServerMessage& message);

// Why `message` cannot be sent as one frame: a field longer than its length prefix can say
// (a 16-bit length above 65,535, a 32-bit one above 4,294,967,295, more than 65,535 peers) or a
// frame above kMaxFrameBytes. Empty when it can; every sender checks this before encoding.
std::string FrameLimitError(const ClientMessage& message);
std::string FrameLimitError(const ServerMessage& message);

// Frames a client may send; a backend-to-client frame type is an error here.
Decoded<ClientMessage> DecodeClientFrame(std::span<const uint8_t> frame);
// Frames the backend may send; a client-to-backend frame type is an error here.
Decoded<ServerMessage> DecodeServerFrame(std::span<const uint8_t> frame);

}  // namespace arplatform::net

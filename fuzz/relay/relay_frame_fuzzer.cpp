// libFuzzer target for the relay's frame decoders. Any input must decode to a message or an
// error, never crash or read out of bounds; a frame that decodes must encode back to the same
// bytes (decoding is strict, so there is exactly one encoding of each message).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "arplatform/net/frame_codec.h"

using namespace arplatform::net;

namespace {

void WriteSeeds(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec) || !std::filesystem::is_empty(dir, ec)) return;
  Peer a{engine::Guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}};
  const std::vector<ClientMessage> client = {
      JoinRequest{1, 0, {'R', 'O', 'O', 'M'}, {}},
      LeaveRequest{1},
      DataRequest{1, a, Channel::UnreliableOrdered, kFlagBroadcast, 4, 1, {a}, {1, 2, 3}},
      StoreValueRequest{1, "Color", {0x3f, 0x80, 0, 0}},
  };
  const std::vector<ServerMessage> server = {
      Welcome{"relay", 65536},
      Joined{1, a, a, {a}},
      JoinRefused{1, ErrorCode::SessionFull},
      PeerJoined{1, a},
      PeerLeft{1, a},
      SessionClosed{1, ErrorCode::HostLeft},
      DataDelivery{1, a, Channel::ReliableOrdered, 0, 4, 1, {9}},
      ValueUpdated{1, "Color", {1}},
      Refused{1, ErrorCode::ForgedSender, "no"},
  };
  int n = 0;
  auto write = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / ("seed-" + std::to_string(n++)), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  for (const auto& m : client) write(EncodeFrame(m));
  for (const auto& m : server) write(EncodeFrame(m));
}

template <typename Decoded>
void CheckRoundTrip(const Decoded& decoded, const uint8_t* data, size_t size) {
  if (!decoded) {
    if (decoded.error.empty()) std::abort();  // a refusal must say why
    return;
  }
  const std::vector<uint8_t> again = EncodeFrame(*decoded.message);
  if (again.size() != size || !std::equal(again.begin(), again.end(), data)) {
    std::fprintf(stderr, "frame of %zu bytes re-encodes to %zu different bytes\n", size, again.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("RELAY_FUZZ_SEEDS")) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> frame(data, size);
  CheckRoundTrip(DecodeClientFrame(frame), data, size);
  CheckRoundTrip(DecodeServerFrame(frame), data, size);
  return 0;
}

// libFuzzer target for the relay's frame decoders. Any input must decode to a message or an
// error, never crash or read out of bounds; a frame that decodes must encode back to the same
// bytes (decoding is strict, so there is exactly one encoding of each message).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <type_traits>
#include <utility>

#include "arplatform/net/frame_codec.h"
#include "arplatform/net/frame_layouts.h"

using namespace arplatform::net;

namespace {

void WriteSeeds(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec) || !std::filesystem::is_empty(dir, ec)) return;
  int n = 0;
  auto write = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / ("seed-" + std::to_string(n++)), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // One frame of every message of both directions, each field at its layout's sample.
  auto writeAll = [&]<typename Variant>(std::type_identity<Variant>) {
    [&]<size_t... I>(std::index_sequence<I...>) {
      auto one = [&](auto alternative) {
        using M = typename decltype(alternative)::type;
        M m;
        engine::wire::FillSamplesAs<FrameLayout<M>>(m);
        write(EncodeFrame(Variant{std::move(m)}));
      };
      (one(std::type_identity<std::variant_alternative_t<I, Variant>>{}), ...);
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});
  };
  writeAll(std::type_identity<ClientMessage>{});
  writeAll(std::type_identity<ServerMessage>{});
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

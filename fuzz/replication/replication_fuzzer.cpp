// libFuzzer target for the replication record decoder and the value decoders of networked
// fields. Any input must decode to records or an error, never crash or read out of bounds; a
// message that decodes must encode back to the same bytes (there is one encoding of each list).
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "arplatform/net/replication_codec.h"
#include "arplatform/net/replication_records.h"
#include "arplatform/net/replication_values.h"

using namespace arplatform::net;

namespace {

const Peer kSender{engine::Guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}};
const Peer kOther{engine::Guid{9, 8, 7, {6, 5, 4, 3, 2, 1, 0, 1}}};

void WriteSeeds(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec) || !std::filesystem::is_empty(dir, ec)) return;
  // One record of every kind, each described field at its sample.
  std::vector<ReplicationRecord> records;
  std::apply(
      [&](auto... layout) {
        auto add = [&](auto l) {
          using Layout = decltype(l);
          ReplicationRecord r;
          r.kind = Layout::kKind;
          if (Layout::kGroup) r.group = Layout::kOwnGroup ? GroupId{kSender, 1} : GroupId{{}, 4321};
          if (Layout::kItem) r.item = ItemIdOf("fieldReplicator");
          engine::wire::FillSamplesAs<Layout>(r);
          records.push_back(std::move(r));
        };
        (add(layout), ...);
      },
      ReplicationRecordLayouts{});
  int n = 0;
  auto write = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / ("seed-" + std::to_string(n++)), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write(EncodeReplicationMessage(records, kSender));
  for (const auto& r : records) write(EncodeReplicationMessage(std::span(&r, 1), kSender));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = std::getenv("REPLICATION_FUZZ_SEEDS")) WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  auto decoded = DecodeReplicationMessage(bytes, kSender);
  if (decoded) {
    if (decoded.error.size() != 0) std::abort();
    if (EncodeReplicationMessage(*decoded.message, kSender) != std::vector<uint8_t>(bytes.begin(), bytes.end()))
      std::abort();
    for (const auto& r : *decoded.message) {
      std::string error;
      ReplicationValue<engine::Vector3>::Read(r.bytes, error);
      ReplicationValue<engine::Quaternion>::Read(r.bytes, error);
      ReplicationValue<std::string>::Read(r.bytes, error);
      ReplicationValue<uint8_t>::Read(r.bytes, error);
    }
  } else if (decoded.error.empty()) {
    std::abort();
  }
  return 0;
}

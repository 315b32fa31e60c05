// libFuzzer target for the replication record decoder and the value decoders of networked
// fields. Any input must decode to records or an error, never crash or read out of bounds; a
// message that decodes must encode back to the same bytes (there is one encoding of each list).
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "arplatform/net/replication_codec.h"
#include "arplatform/net/replication_values.h"

using namespace arplatform::net;

namespace {

const Peer kSender{engine::Guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}};
const Peer kOther{engine::Guid{9, 8, 7, {6, 5, 4, 3, 2, 1, 0, 1}}};

void WriteSeeds(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec) || !std::filesystem::is_empty(dir, ec)) return;
  std::vector<ReplicationRecord> records(10);
  for (int k = 0; k < 10; ++k) {
    records[k].kind = static_cast<RecordKind>(k + 1);
    records[k].group.number = 4321;
    records[k].item = ItemIdOf("fieldReplicator");
  }
  records[0].bytes = {0x3f, 0x80, 0, 0, 0, 0, 0, 0, 0xc0, 0x20, 0, 0};
  records[0].number = 3;
  records[2].bytes = {1};
  records[4].role = Role::Authority;
  records[6].roles = {{kSender, Role::Authority}, {kOther, Role::Observer}};
  records[7].group = GroupId{kSender, 1};
  records[7].templateName = "Ball";
  records[7].rotation = {0, 0, 0, 1};
  records[8].group = GroupId{kSender, 1};
  records[9].group = {};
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

/*
 * Checks the map file format by encoding a small map and decoding it again, either whole or with
 * chosen bytes changed. SmallMap supplies the fixture, PutU32 overwrites a field in its encoded
 * bytes and DecodeError turns the refusal into text to compare. The byte offsets used here follow
 * from the lengths of the fixture's two names and its three points, so changing SmallMap means
 * working them out again.
 */
#include "arplatform/localization/vps_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace arplatform::localization;

namespace {

// Descriptor bytes start at i * 31, so the three points get different descriptors and a mix-up
// between them would show.
VpsMap SmallMap() {
  VpsMap map;
  map.identifier = "den";
  map.environment = "den room";
  map.placePosition = {1, 2, 3};
  map.placeRotation = engine::Quaternion::Euler(0, 90, 0);
  map.radius = 1.5f;
  map.views = 7;
  for (int i = 0; i < 3; ++i) {
    map.points.push_back({0.1f * i, 1.0f, -2.0f});
    for (int b = 0; b < arplatform::vision::kDescriptorBytes; ++b) map.descriptors.push_back(static_cast<uint8_t>(i * 31 + b));
  }
  return map;
}

// Writes v with its lowest byte first, as the file stores numbers: 0x7fc00000 becomes 00 00 c0 7f.
// at() throws if an offset falls outside the file.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Catches only VpsMapError, so another kind of exception fails the test that called it.
std::string DecodeError(const std::vector<uint8_t>& bytes) {
  try {
    DecodeVpsMap(bytes.data(), bytes.size());
  } catch (const VpsMapError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(VpsMap, EncodesAndDecodesEveryField) {
  VpsMap map = SmallMap();
  auto bytes = EncodeVpsMap(map);
  VpsMap back = DecodeVpsMap(bytes.data(), bytes.size());
  EXPECT_EQ(back.identifier, "den");
  EXPECT_EQ(back.environment, "den room");
  EXPECT_EQ(back.placePosition, map.placePosition);
  EXPECT_EQ(back.radius, 1.5f);
  EXPECT_EQ(back.views, 7u);
  EXPECT_EQ(back.points, map.points);
  EXPECT_EQ(back.descriptors, map.descriptors);
  EXPECT_EQ(back.index, VpsIndex::Build(map.descriptors.data(), map.size())) << "the index travels with the map";
  // Encoding the decoded map again must give the same bytes, which also covers the place's
  // rotation, not compared above.
  EXPECT_EQ(EncodeVpsMap(back), bytes);
}

TEST(VpsMap, AFileOfTheFirstFormatLoadsWithItsIndexBuilt) {
  VpsMap map = SmallMap();
  const auto v2 = EncodeVpsMap(map);
  // The first format: no index shape after the count, nothing after the descriptors.
  const size_t countEnd = 8 + 7 + 12 + 12 + 16 + 12 + 4;
  std::vector<uint8_t> v1(v2.begin(), v2.begin() + countEnd);
  v1[7] = '1';
  // Skips the 8 bytes of index shape and copies three points of 12 bytes and three descriptors of
  // 32, leaving the rest of the index out.
  v1.insert(v1.end(), v2.begin() + countEnd + 8, v2.begin() + countEnd + 8 + 3 * (12 + 32));
  VpsMap back = DecodeVpsMap(v1.data(), v1.size());
  EXPECT_EQ(back.points, map.points);
  EXPECT_EQ(back.index, VpsIndex::Build(map.descriptors.data(), map.size()));
}

TEST(VpsMap, BadFilesAreRefusedWithWhatIsWrong) {
  const auto good = EncodeVpsMap(SmallMap());
  // Offsets: magic 8, identifier length 4 + 3, environment length 4 + 8, position 12, rotation
  // 16, radius 4, views 4, descriptor size 4, count 4, index branching 4 and depth 4.
  const size_t identifierAt = 8, radiusAt = 8 + 7 + 12 + 12 + 16, countAt = radiusAt + 12;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "the file ends inside the header"});
  auto magic = good;
  magic[7] = '3';
  cases.push_back({"magic", magic, "not a map file"});
  auto longId = good;
  // The length itself is refused, before it could be used to read past the end.
  PutU32(longId, identifierAt, 1u << 30);
  cases.push_back({"identifier length", longId, "the identifier is longer than 128 bytes"});
  auto blankId = good;
  std::memcpy(&blankId[identifierAt + 4], "  \t", 3);
  cases.push_back({"blank identifier", blankId, "empty or only white space"});
  auto binaryId = good;
  binaryId[identifierAt + 5] = 0xff;
  cases.push_back({"identifier not UTF-8", binaryId, "the identifier is not valid UTF-8"});
  auto surrogateEnv = good;  // "den room" becomes "de" U+D800 "oom"
  // Three bytes replace three, so the stored length of 8 stays right and only the encoding is at
  // fault.
  std::memcpy(&surrogateEnv[identifierAt + 7 + 4 + 2], "\xed\xa0\x80", 3);
  cases.push_back({"environment not UTF-8", surrogateEnv, "the environment name is not valid UTF-8"});
  auto radius = good;
  PutU32(radius, radiusAt, 0);
  cases.push_back({"zero radius", radius, "the radius is not positive"});
  auto nan = good;
  PutU32(nan, radiusAt, 0x7fc00000u);
  cases.push_back({"NaN radius", nan, "the radius is not a finite number"});
  auto count = good;
  PutU32(count, countAt, 4);
  cases.push_back({"count beyond the data", count, "does not match its 4 points"});
  auto huge = good;
  // The expected text is that of the cap on points, not of the size comparison that answers a
  // count of 4.
  PutU32(huge, countAt, 0xffffffffu);
  cases.push_back({"huge count", huge, "more than 500000 points"});
  auto truncated = good;
  truncated.pop_back();
  cases.push_back({"truncated", truncated, "does not match its 3 points"});
  auto point = good;
  // Past the count (4 bytes) and the index shape (8) lies the first point's x.
  PutU32(point, countAt + 12, 0x7f800000u);
  cases.push_back({"infinite point", point, "a point is not a finite number"});
  const size_t indexAt = countAt + 4, centroidsAt = indexAt + 8 + 3 * (12 + 32);
  auto branching = good;
  PutU32(branching, indexAt, 1);
  cases.push_back({"index branching", branching, "the index's shape (1 ways, 1 levels) is out of range"});
  auto deep = good;
  PutU32(deep, indexAt + 4, 7);
  cases.push_back({"index depth", deep, "is out of range"});
  // One level of 16 leaves over 3 points: 16 centroids, 17 leaf offsets, then the 3 points.
  auto overlap = good;
  // Entry 1 of the leaf offsets becomes 3, so the first leaf claims all three points and a later,
  // smaller offset steps backwards.
  PutU32(overlap, centroidsAt + 16 * 32 + 4, 3);
  cases.push_back({"leaves overlapping", overlap, "the index's leaves overlap"});
  auto twice = good;
  const size_t orderAt = centroidsAt + 16 * 32 + 17 * 4;
  // With two entries naming point 1, at least one other point is left out of the order.
  PutU32(twice, orderAt, 1);
  PutU32(twice, orderAt + 4, 1);
  cases.push_back({"a point twice", twice, "every map point once"});
  auto outside = good;
  // Points are numbered 0 to 2, so 3 is the first number outside.
  PutU32(outside, orderAt, 3);
  cases.push_back({"a point outside the map", outside, "every map point once"});
  for (const auto& c : cases) {
    std::string error = DecodeError(c.bytes);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

// The message must hold the file's name followed by the reason, so that a failed load can be
// traced to its file.
TEST(VpsMap, LoadNamesTheFileInItsErrors) {
  auto dir = std::filesystem::temp_directory_path() / "torv_vps_map_test";
  std::filesystem::create_directories(dir);
  std::string path = (dir / "den.torvmap").string();
  SaveVpsMap(SmallMap(), path);
  EXPECT_EQ(LoadVpsMap(path).points.size(), 3u);
  try {
    LoadVpsMap((dir / "missing.torvmap").string());
    FAIL() << "a missing file loaded";
  } catch (const VpsMapError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.torvmap: cannot open"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(dir);
}

#include "engine/core/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace engine {
namespace {

std::string Reason(const std::string& path, size_t limit) {
  try {
    ReadTextFile(path, limit);
  } catch (const FileReadError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    return e.reason();
  }
  return "read";
}

TEST(ReadTextFile, ReadsFilesAndRefusesDirectoriesDevicesAndOversizedFiles) {
  auto dir = std::filesystem::temp_directory_path() / ("torv_text_file_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "a.txt").string();
  std::ofstream(file) << "hello\n";
  EXPECT_EQ(ReadTextFile(file, 6), "hello\n");
  EXPECT_EQ(Reason(file, 5), "is larger than 5 bytes");
  EXPECT_EQ(Reason(dir.string(), 100), "is a directory, not a file");
  EXPECT_EQ(Reason((dir / "absent").string(), 100), "no such file");
  EXPECT_EQ(Reason("/dev/zero", 1 << 20), "is larger than 1048576 bytes") << "an endless device stops at the limit";
  EXPECT_EQ(ReadTextFile("/dev/null", 10), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine

/*
 * Exercises reading and writing against real files in a temporary folder and against device files,
 * comparing the reasons given for each refusal as well as the contents. The writing test reads its
 * result back with ReadTextFile, so it depends on that function working.
 */
#include "engine/core/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace engine {
namespace {

// Returns the reason for a refusal, or "read" if nothing was thrown, so one comparison covers both
// outcomes. It also checks that the message names the path.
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
  // The process id keeps test runs that happen at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("torv_text_file_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "a.txt").string();
  std::ofstream(file) << "hello\n";
  // The text is 6 bytes with its newline, so a limit of 6 is just enough and 5 is one too few.
  EXPECT_EQ(ReadTextFile(file, 6), "hello\n");
  EXPECT_EQ(Reason(file, 5), "is larger than 5 bytes");
  EXPECT_EQ(Reason(dir.string(), 100), "is a directory, not a file");
  EXPECT_EQ(Reason((dir / "absent").string(), 100), "no such file");
  EXPECT_EQ(Reason("/dev/zero", 1 << 20), "is larger than 1048576 bytes") << "an endless device stops at the limit";
  // An empty device is a successful read of nothing, not an error.
  EXPECT_EQ(ReadTextFile("/dev/null", 10), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(WriteFileBytes, ReplacesTheWholeFileAndNamesThePathWhenItCannotWrite) {
  auto dir = std::filesystem::temp_directory_path() / ("torv_write_bytes_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "b.bin").string();
  const std::string longer = "a longer first text", shorter = "short";
  // The longer text goes first: without truncation, its tail would remain after the shorter one.
  WriteFileBytes(file, longer.data(), longer.size());
  WriteFileBytes(file, shorter.data(), shorter.size());
  EXPECT_EQ(ReadTextFile(file, 100), shorter) << "replaced, not overwritten in place";
  // Each path fails a different check made before the file is opened, so nothing is created or
  // changed.
  const std::pair<std::string, const char*> bad[] = {
      {(dir / "no" / "such" / "b.bin").string(), "its folder does not exist"},
      {dir.string(), "it is a folder"},
      {"", "no path given"},
  };
  for (const auto& [path, reason] : bad) {
    try {
      WriteFileBytes(path, shorter.data(), shorter.size());
      // Reached only if no exception came; without it, a write that wrongly succeeds would pass
      // unnoticed.
      ADD_FAILURE() << path << " was written";
    } catch (const FileWriteError& e) {
      // The quotes matter for the empty path, where a search for the bare path would match any
      // message.
      EXPECT_NE(std::string(e.what()).find("'" + path + "'"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine

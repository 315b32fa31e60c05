/*
 * Reads and writes whole files, turning each failure it detects into an exception that names the
 * path and the reason. Both functions check the path first, so that common mistakes get a specific
 * message, and then check the stream, which reports what the earlier checks cannot foresee.
 */
#include "engine/core/text_file.h"

#include <filesystem>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace engine {

std::string ReadTextFile(const std::string& path, size_t maxBytes) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) throw FileReadError(path, "no such file");
  if (std::filesystem::is_directory(status)) throw FileReadError(path, "is a directory, not a file");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw FileReadError(path, "cannot be read");
  std::string text;
  char chunk[65536];
  // Reading in chunks, without asking for the size first, also works for pipes and devices, which
  // have no useful size.
  while (file) {
    file.read(chunk, sizeof chunk);
    const size_t got = static_cast<size_t>(file.gcount());
    // Tested before appending, so text never exceeds the limit; a file of exactly maxBytes is
    // accepted.
    if (text.size() + got > maxBytes)
      throw FileReadError(path, "is larger than " + std::to_string(maxBytes) + " bytes");
    text.append(chunk, got);
  }
  // The normal end of file sets eof and fail but not bad, so only a real read error gets here.
  if (file.bad()) throw FileReadError(path, "cannot be read");
  return text;
}

void WriteFileBytes(const std::string& path, const void* data, size_t size) {
  std::error_code ec;
  if (path.empty()) throw FileWriteError(path, "no path given");
  if (std::filesystem::is_directory(path, ec)) throw FileWriteError(path, "it is a folder");
  const auto folder = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent and means the current directory, so it skips this check.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
    throw FileWriteError(path, "its folder does not exist");
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw FileWriteError(path, std::strerror(errno));
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a late failure such as a full disk shows in the test below.
  file.close();
  if (!file) throw FileWriteError(path, "the write failed (disk full?)");
}

}  // namespace engine

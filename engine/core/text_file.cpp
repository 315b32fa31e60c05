#include "engine/core/text_file.h"

#include <filesystem>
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
  while (file) {
    file.read(chunk, sizeof chunk);
    const size_t got = static_cast<size_t>(file.gcount());
    if (text.size() + got > maxBytes)
      throw FileReadError(path, "is larger than " + std::to_string(maxBytes) + " bytes");
    text.append(chunk, got);
  }
  if (file.bad()) throw FileReadError(path, "cannot be read");
  return text;
}

}  // namespace engine

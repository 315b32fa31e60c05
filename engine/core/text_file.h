// ReadTextFile: the one way the program reads a whole file given by a user (environments,
// meshes, scripts, camera paths), with a size limit, so a directory, a device such as /dev/zero
// or a runaway file is a clear error instead of an empty read or an endless one.
//
//   std::string text = engine::ReadTextFile(path, 16 << 20);   // throws engine::FileReadError
//
// Pipes and devices are read up to the limit (so "--script /dev/stdin" works); a directory or
// anything longer than the limit is refused.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace engine {

class FileReadError : public std::runtime_error {
 public:
  FileReadError(const std::string& path, const std::string& reason)
      : std::runtime_error(path + ": " + reason), _reason(reason) {}
  // "no such file", "is a directory", "cannot be read" or "is larger than N bytes".
  const std::string& reason() const { return _reason; }

 private:
  std::string _reason;
};

std::string ReadTextFile(const std::string& path, size_t maxBytes);

class FileWriteError : public std::runtime_error {
 public:
  FileWriteError(const std::string& path, const std::string& reason)
      : std::runtime_error("Cannot write '" + path + "': " + reason) {}
};

// Writes `size` bytes as the whole file at `path`, replacing an earlier one; the folder must
// exist. Throws FileWriteError naming the path and the reason.
void WriteFileBytes(const std::string& path, const void* data, size_t size);

}  // namespace engine

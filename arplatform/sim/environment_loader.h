// Reads environment files (docs/environments.md) into an EnvironmentDescription, loading the
// textures, poster images (JPEG) and OBJ meshes they name, relative to the file's folder.
// Every problem is an EnvironmentError naming the file, the JSON path of the offending value
// (a JSON pointer such as "/objects/3/size") and the reason; nothing is half-loaded.
#pragma once

#include <stdexcept>
#include <string>

#include "arplatform/sim/environment.h"

namespace arplatform::sim {

class EnvironmentError : public std::runtime_error {
 public:
  EnvironmentError(const std::string& file, const std::string& jsonPath, const std::string& reason);
  const std::string& file() const { return _file; }
  // "" for problems with the file as a whole (missing, not JSON).
  const std::string& jsonPath() const { return _jsonPath; }
  const std::string& reason() const { return _reason; }

 private:
  std::string _file;
  std::string _jsonPath;
  std::string _reason;
};

EnvironmentDescription LoadEnvironmentFile(const std::string& path);
// `file` names the text in errors; relative resource paths are resolved against `baseDirectory`.
EnvironmentDescription ParseEnvironment(const std::string& jsonText, const std::string& file,
                                        const std::string& baseDirectory);

}  // namespace arplatform::sim

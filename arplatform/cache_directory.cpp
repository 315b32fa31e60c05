/*
 * Builds the cache path from the environment on each call, without creating the folder.
 */
#include "arplatform/cache_directory.h"

#include <cstdlib>

namespace arplatform {

std::filesystem::path DefaultCacheDirectory() {
  namespace fs = std::filesystem;
  // The '/' test also rejects an empty value.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/') return fs::path(xdg) / "torv";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return fs::path(home) / ".cache" / "torv";
  // Relative, so it depends on the working directory.
  return fs::path(".cache") / "torv";
}

}  // namespace arplatform

/*
 * Locates the program's data from TORV_ASSETS_DIR or, without it, by climbing from the running
 * executable to the nearest folder that holds share/torv/assets. The variable is read again at
 * each call, so a change takes effect at the next one.
 */
#include "engine/core/data_folder.h"

#include <cstdlib>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

// TORV_ASSETS_DIR when set: it must name a folder.
fs::path AssetsFromEnvironment() {
  const char* assets = std::getenv("TORV_ASSETS_DIR");
  // Unset and empty both give an empty path, which the callers take as "search instead".
  if (assets == nullptr || *assets == '\0') return {};
  std::error_code ec;
  if (!fs::is_directory(assets, ec))
    throw DataFolderError(std::string("TORV_ASSETS_DIR names ") + assets + ", which is not a folder");
  return assets;
}

fs::path ExecutablePath() {
  std::error_code ec;
  // A link that can't be read gives an empty path; the search then finds nothing and DataFolder
  // throws its own error.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
}

}  // namespace

fs::path DataFolderAbove(const fs::path& executable) {
  std::error_code ec;
  for (fs::path dir = executable.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    const fs::path candidate = dir / "share" / "torv";
    if (fs::is_directory(candidate / "assets", ec)) return candidate;
    // The parent of "/" is "/" itself, so without this the loop would never end. A relative path
    // ends at the empty parent instead.
    if (dir == dir.root_path()) break;
  }
  return {};
}

fs::path DataFolder() {
  if (fs::path assets = AssetsFromEnvironment(); !assets.empty()) return assets.parent_path();
  const fs::path self = ExecutablePath();
  fs::path found = DataFolderAbove(self);
  if (found.empty())
    throw DataFolderError("the program's data (share/torv/assets) is in no folder above " +
                          (self.empty() ? std::string("the program") : self.parent_path().string()) +
                          ": install it with `cmake --install`, or set TORV_ASSETS_DIR to an assets folder");
  return found;
}

fs::path AssetsFolder() {
  if (fs::path assets = AssetsFromEnvironment(); !assets.empty()) return assets;
  return DataFolder() / "assets";
}

}  // namespace engine

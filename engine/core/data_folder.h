// DataFolder: where the program's data lives (assets/: environments, pictures, features;
// tours/: the tour's scripts), found from the running executable, never from a path compiled in:
// the nearest folder at or above the executable's own that holds share/torv/assets. An installed
// program (PREFIX/bin/torv) finds PREFIX/share/torv, wherever the prefix was moved; a build tree
// finds BUILD/share/torv, which the build links to the sources. TORV_ASSETS_DIR, when set, names
// the assets folder instead (its parent is then the data folder).
//
//   std::filesystem::path room = engine::AssetsFolder() / "environments/living_room/environment.json";
#pragma once

#include <filesystem>
#include <stdexcept>

namespace engine {

struct DataFolderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// share/torv above the executable; throws DataFolderError saying where it looked when none is.
std::filesystem::path DataFolder();
// DataFolder()/assets, or TORV_ASSETS_DIR (a DataFolderError when that is no folder).
std::filesystem::path AssetsFolder();
// The data folder above `executable` (a path to a program file); empty when there is none.
std::filesystem::path DataFolderAbove(const std::filesystem::path& executable);

}  // namespace engine

/*
 * Checks the upward search on a throwaway folder tree, then the override by TORV_ASSETS_DIR on the
 * real process environment. The second test needs share/torv above its own executable, and it
 * changes the variable in steps, each read by the next call.
 */
#include "engine/core/data_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(DataFolder, FoundAtOrAboveTheProgramsFolderOnly) {
  // The process id keeps test runs at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("torv-data-folder-" + std::to_string(getpid()));
  fs::create_directories(root / "prefix/share/torv/assets");
  fs::create_directories(root / "prefix/bin");
  fs::create_directories(root / "prefix/lib/deep/er");
  fs::create_directories(root / "elsewhere/bin");
  // A near miss: a name that only begins with "torv" must not match.
  fs::create_directories(root / "prefix/share/torv-not/assets");
  struct Case {
    const char* executable;
    const char* found;  // relative to root; "" for none
  };
  // The deep case climbs three folders, from er to prefix; the last climbs past root and must find
  // nothing.
  for (Case c : {Case{"prefix/bin/torv", "prefix/share/torv"}, Case{"prefix/torv", "prefix/share/torv"},
                 Case{"prefix/lib/deep/er/tool", "prefix/share/torv"}, Case{"elsewhere/bin/torv", ""}}) {
    const fs::path found = DataFolderAbove(root / c.executable);
    EXPECT_EQ(found, *c.found ? root / c.found : fs::path()) << c.executable;
  }
  // A share/torv without assets is not the data folder.
  fs::remove_all(root / "prefix/share/torv/assets");
  EXPECT_EQ(DataFolderAbove(root / "prefix/bin/torv"), fs::path());
  fs::remove_all(root);
}

TEST(DataFolder, ThisTestFindsTheBuildTreesLinkToTheSources) {
  // A value inherited from the shell would otherwise decide the result.
  unsetenv("TORV_ASSETS_DIR");
  const fs::path assets = AssetsFolder();
  EXPECT_TRUE(fs::exists(assets / "environments/living_room/environment.json")) << assets;
  EXPECT_EQ(assets, DataFolder() / "assets");
  const fs::path other = fs::temp_directory_path() / ("torv-assets-" + std::to_string(getpid())) / "assets";
  fs::create_directories(other);
  setenv("TORV_ASSETS_DIR", other.c_str(), 1);
  EXPECT_EQ(AssetsFolder(), other);
  EXPECT_EQ(DataFolder(), other.parent_path());
  // A set but wrong folder must throw, not fall back to the search.
  setenv("TORV_ASSETS_DIR", (other / "missing").c_str(), 1);
  EXPECT_THROW(AssetsFolder(), DataFolderError);
  unsetenv("TORV_ASSETS_DIR");
  fs::remove_all(other.parent_path());
}

}  // namespace
}  // namespace engine

// The folder where the platform keeps what it can make again (downloaded feature files, baked
// room shading): $XDG_CACHE_HOME/torv when that is an absolute path, else $HOME/.cache/torv,
// else ./.cache/torv. Several processes may share it: whatever is written there is written to a
// name of its own and renamed into place, and read back only after a check.
#pragma once

#include <filesystem>

namespace arplatform {

std::filesystem::path DefaultCacheDirectory();

}  // namespace arplatform

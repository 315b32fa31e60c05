/*
 * Finds the rooms in the assets folder and turns what a user typed into the path of an environment
 * file. ShippedEnvironments scans the disk anew on each call, and ResolveEnvironment falls back on
 * that list when the name is no existing path, both to look the name up and to list the known
 * rooms in its error.
 */
#include "arplatform/sim/environment_library.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "arplatform/sim/environment_loader.h"
#include "engine/core/data_folder.h"
#include "engine/core/text_file.h"

namespace arplatform::sim {

namespace fs = std::filesystem;

namespace {

// Equal to the loader's own limit on environment files; a smaller value here would list a loadable
// room without its summary.
constexpr size_t kMaxSummaryFileBytes = 16u << 20;

// The file's "summary" when it reads as JSON with one; listing rooms never fails on a bad file
// (loading it says what is wrong).
std::string ReadSummary(const std::string& path) {
  try {
    auto root = nlohmann::json::parse(engine::ReadTextFile(path, kMaxSummaryFileBytes));
    if (root.is_object() && root.contains("summary") && root["summary"].is_string())
      return root["summary"].get<std::string>();
  } catch (const std::exception&) {
  }
  return "";
}

}  // namespace

std::string EnvironmentsFolder() { return (engine::AssetsFolder() / "environments").string(); }

std::vector<ShippedEnvironment> ShippedEnvironments() {
  std::vector<ShippedEnvironment> rooms;
  std::error_code ec;
  // With ec given, a folder that cannot be opened yields no entries instead of an exception, so
  // the list comes back empty.
  for (const auto& entry : fs::directory_iterator(EnvironmentsFolder(), ec)) {
    const fs::path file = entry.path() / kEnvironmentFileName;
    if (!entry.is_directory(ec) || !fs::is_regular_file(file, ec)) continue;
    rooms.push_back({entry.path().filename().string(), file.string(), ReadSummary(file.string())});
  }
  // Directory order is unspecified, so the list is sorted. The default wins any comparison with
  // another room: living_room comes before kitchen despite the alphabet.
  std::sort(rooms.begin(), rooms.end(), [](const ShippedEnvironment& a, const ShippedEnvironment& b) {
    const bool aDefault = a.name == kDefaultEnvironmentName, bDefault = b.name == kDefaultEnvironmentName;
    return aDefault != bDefault ? aDefault : a.name < b.name;
  });
  return rooms;
}

std::string ResolveEnvironment(const std::string& name) {
  std::error_code ec;
  // Paths on disk come before shipped names, so a folder "kitchen" in the working directory hides
  // the shipped kitchen, and without an environment.json it is an error, not a reason to look
  // further. An empty name skips both disk checks and ends in the error below.
  if (!name.empty() && fs::is_directory(name, ec)) {
    const fs::path file = fs::path(name) / kEnvironmentFileName;
    if (!fs::is_regular_file(file, ec))
      throw EnvironmentError(name, "", "the folder holds no " + std::string(kEnvironmentFileName));
    return file.string();
  }
  if (!name.empty() && fs::exists(name, ec)) return name;
  const auto rooms = ShippedEnvironments();
  for (const ShippedEnvironment& room : rooms)
    if (room.name == name) return room.path;
  std::string known;
  for (const ShippedEnvironment& room : rooms) known += (known.empty() ? "" : ", ") + room.name;
  throw EnvironmentError(name, "",
                         "no such file or folder, and no shipped room of that name (`torv envs` lists them: " +
                             (known.empty() ? std::string("none found in ") + EnvironmentsFolder() : known) + ")");
}

}  // namespace arplatform::sim

// The shipped rooms and how a user names an environment. Every shipped room is a folder
// assets/environments/NAME/ holding NAME's environment.json and the files it names; the living
// room is the default. `--env` takes a shipped room's name, a folder holding environment.json,
// or an environment file:
//
//   std::string path = ResolveEnvironment("kitchen");   // .../environments/kitchen/environment.json
//   for (const ShippedEnvironment& room : ShippedEnvironments()) ... room.name, room.summary ...
#pragma once

#include <string>
#include <vector>

namespace arplatform::sim {

// The room used when none is named.
inline constexpr const char* kDefaultEnvironmentName = "living_room";
// The file an environment folder holds.
inline constexpr const char* kEnvironmentFileName = "environment.json";

struct ShippedEnvironment {
  std::string name;     // the folder's name
  std::string path;     // its environment.json
  std::string summary;  // the file's "summary", one line ("" without one)
};

// environments/ in the program's assets (engine::AssetsFolder); throws engine::DataFolderError
// when the program has none.
std::string EnvironmentsFolder();
// The shipped rooms: the default first, then the others by name. A folder without an
// environment.json is no room.
std::vector<ShippedEnvironment> ShippedEnvironments();
// The environment file `name` means: a folder's environment.json, a file as it stands, else the
// shipped room of that name. Throws EnvironmentError (naming `name`) when it is none of them.
std::string ResolveEnvironment(const std::string& name);

}  // namespace arplatform::sim

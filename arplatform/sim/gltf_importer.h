// `torv env import ROOM.glb --out DIR`: turns a glTF 2.0 room (GLB, or .gltf with its files)
// into an environment folder: DIR/environment.json (docs/environments.md), one OBJ mesh per
// primitive under DIR/meshes, the colour textures under DIR/textures, and DIR/import-report.txt.
//
// On the way it checks the room: its up axis (the largest flat surfaces are floor and
// ceiling; a file made with z up is turned), its unit (a room hundreds of units high is taken
// as centimetres) and its floor (the largest surface facing up is moved to y = 0), and says what
// it assumed or fixed. Semantic channels come from a side file (ROOM.semantics.json beside the
// input, or --semantics), else a node's or mesh's extras {"semantic": ...}, else words of the
// node's, mesh's or material's name ("Floor", "DiningTable.001"); what it could not map is
// listed in the report. The folder is written completely and loaded back as an environment
// before it replaces DIR; any problem throws GltfImportError naming the file and leaves DIR
// as it was.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "arplatform/sim/gltf_room_reader.h"

namespace arplatform::sim {

struct GltfImportOptions {
  std::string input;
  std::string out;
  std::string semanticsFile;    // "": ROOM.semantics.json beside the input, when there is one
  std::optional<double> scale;  // metres per file unit; unset: from the room's size
  std::string up;               // "x", "y", "z", "-x", "-y", "-z"; "": from the room's surfaces
  bool force = false;           // replace an earlier import in `out`
};

struct GltfImportResult {
  std::string environmentFile;         // DIR/environment.json
  std::vector<std::string> checks;     // what the up-axis, scale and floor checks assumed or fixed
  std::vector<std::string> semantics;  // per object: its channels and where they came from
  std::vector<std::string> unmapped;   // what the environment does not show
  size_t objects = 0;
  size_t triangles = 0;
  size_t textures = 0;
};

GltfImportResult ImportGltfRoom(const GltfImportOptions& options);

// The command: prints the report (or the error) and returns 0, or 2 on an error.
int RunEnvImportCommand(const GltfImportOptions& options, std::ostream& out, std::ostream& err);

}  // namespace arplatform::sim

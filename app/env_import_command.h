// `torv env import ROOM.glb --out DIR`: the command line of the glTF room importer
// (arplatform/sim/gltf_importer.h). Add it to the program's parser, then run it when parsed:
//
//   arplatform::sim::GltfImportOptions import;
//   CLI::App* importCmd = torv::AddEnvImportCommand(cli, import);
//   ... cli.parse(argc, argv);
//   if (*importCmd) return arplatform::sim::RunEnvImportCommand(import, std::cout, std::cerr);
#pragma once

#include <CLI/CLI.hpp>

#include "arplatform/sim/gltf_importer.h"

namespace torv {

// Adds `env` with its subcommand `import`, filling `options`; returns `import`.
CLI::App* AddEnvImportCommand(CLI::App& cli, arplatform::sim::GltfImportOptions& options);

}  // namespace torv

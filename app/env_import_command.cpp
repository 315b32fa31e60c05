/*
 * Declares the `env import` command line and binds its options to the caller's struct. Parsing
 * fills that struct later, so it must outlive the parser's use, and running the import is left to
 * the caller.
 */
#include "app/env_import_command.h"

namespace torv {

CLI::App* AddEnvImportCommand(CLI::App& cli, arplatform::sim::GltfImportOptions& options) {
  auto* env = cli.add_subcommand("env", "Environments: `torv env import` makes one from a glTF 2.0 room");
  // `torv env` alone is a parse error, since exactly one subcommand is needed.
  env->require_subcommand(1);
  auto* import = env->add_subcommand(
      "import",
      "Turn a glTF 2.0 room (.glb, or .gltf with its files) into an environment folder (docs/environments.md)");
  import->add_option("ROOM", options.input, "The .glb or .gltf file")->required();
  import->add_option("--out", options.out, "Folder for environment.json, its meshes, textures and import report")
      ->required();
  import->add_option("--semantics", options.semanticsFile,
                     "Side file of node names and semantic channels (default: ROOM.semantics.json beside the file)");
  import->add_option("--scale", options.scale, "Metres per file unit (default: from the room's size)");
  import->add_option("--up", options.up, "The file's up axis: x, y, z, -x, -y or -z (default: from its surfaces)");
  import->add_flag("--force", options.force, "Replace an earlier import in the --out folder");
  // The inner command is returned because its parsed state tells the caller whether to run the
  // import.
  return import;
}

}  // namespace torv

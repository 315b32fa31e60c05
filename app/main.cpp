// The `torv` program: the showcase's command line.
#include <CLI/CLI.hpp>

#include <iostream>

#include "app/device.h"
#include "arplatform/net/relay.h"
#include "app/run_command.h"
#include "engine/scene/application.h"

int main(int argc, char** argv) {
  CLI::App cli{"TORV Examples: an augmented-reality showcase on a simulated AR platform"};
  cli.require_subcommand(0, 1);

  auto* scenes = cli.add_subcommand("scenes", "Print the build list: build index, scene name and path");

  torv::RunOptions run;
  auto* runCmd = cli.add_subcommand("run", "Run one scene headless and deterministic, driven by a script");
  runCmd->add_option("--scene", run.scene, "Scene name or build index")->required();
  runCmd->add_option("--script", run.script, "Script file (see docs/scripts.md)");
  runCmd->add_option("--frames", run.extraFrames, "Frames to run after the script (60 without a script)");
  runCmd->add_option("--screen", run.screen, "Logical screen size WIDTHxHEIGHT")->default_val("1080x1920");
  runCmd->add_option("--relay", run.relay, "Play through the relay at HOST:PORT instead of in-process");

  arplatform::net::RelayOptions relay;
  auto* relayCmd = cli.add_subcommand("relay", "Run the relay server that lets separate processes play together");
  relayCmd->add_option("--bind", relay.bindAddress, "Address to listen on")->default_val(relay.bindAddress);
  relayCmd->add_option("--port", relay.port, "UDP port")->default_val(relay.port);
  relayCmd->add_option("--db", relay.databasePath, "SQLite file keeping the sessions' key-value stores")
      ->default_val(relay.databasePath);

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = cli.exit(e);
    return code == 0 ? 0 : 2;
  }

  if (*scenes) {
    auto app = torv::CreateDevice({});
    for (int i = 0; i < app->sceneCountInBuildSettings(); ++i) {
      const std::string& path = app->GetScenePathByBuildIndex(i);
      std::cout << i << "\t" << engine::Application::SceneNameFromPath(path) << "\t" << path << "\n";
    }
    return 0;
  }
  if (*runCmd) return torv::RunHeadless(run, std::cout, std::cerr);
  if (*relayCmd) return arplatform::net::RunRelay(relay);

  // No subcommand: a short headless look at every scene until the window and tour exist.
  auto app = torv::CreateDevice({});
  std::cout << "TORV Examples: " << app->sceneCountInBuildSettings() << " scenes in the build list\n";
  for (int i = 0; i < app->sceneCountInBuildSettings(); ++i) {
    torv::RunOptions visit;
    visit.scene = std::to_string(i);
    visit.extraFrames = 30;
    std::cout << "--- " << app->GetScenePathByBuildIndex(i) << "\n";
    int code = torv::RunHeadless(visit, std::cout, std::cerr);
    if (code != 0) return code;
  }
  return 0;
}

// The `torv` program: the showcase's command line.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>

#include "app/build_list.h"
#include "app/device.h"
#include "app/guides.h"
#include "app/run_command.h"
#include "arplatform/net/relay.h"
#include "engine/core/log_printer.h"
#include "engine/core/data_folder.h"
#include "engine/scene/application.h"
#ifdef TORV_HAS_RENDER
#include "app/panel_content.h"
#include "app/tour.h"
#include "app/window/desktop_window.h"
#include "app/window/window_input.h"
#endif
#ifdef TORV_HAS_AR
#include "app/ar_environment_option.h"
#include "app/env_import_command.h"
#include "app/window_camera.h"
#include "arplatform/localization/vps_server.h"
#include "arplatform/sim/environment_library.h"
#include "arplatform/vision/opencv_threads.h"
#endif

namespace {

// Reads only the environment and opens no connection, so true does not promise that a window will
// open. An empty variable counts as unset: DISPLAY="" without WAYLAND_DISPLAY gives false.
bool DisplayReachable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

#ifdef TORV_HAS_RENDER
// The defaults serve twice: as the starting values the `window` options overwrite, and as the
// whole request when the program starts without a subcommand and passes WindowCommand{}.
struct WindowCommand {
  std::string scene;
  std::string screen = "1080x1920";
  int devices = 1;
  int frames = 0;
  // Absent means the phones meet on an in-process hub. The code tests presence, not emptiness, so
  // an empty value given on the command line still goes to the relay parser.
  std::optional<std::string> relay;
  std::optional<std::string> env;
  std::string cache;
  std::optional<std::string> recordCamera;
  // Optional so that 0 stays usable as an explicit seed, distinct from no seed at all.
  std::optional<uint64_t> seed;
  bool frameReport = false;
  bool printLog = false;
};

// Turns the request into device settings and window options, then runs the window. Each check that
// can refuse the request comes before RunWindow, so a bad option ends with a message and exit code
// 2 without opening anything.
int RunWindowCommand(const WindowCommand& w, const std::shared_ptr<engine::TaskPool>& tasks) {
  torv::DeviceSettings settings;
  settings.tasks = tasks;
  try {
    torv::ParseScreenSize(w.screen, settings.screenWidth, settings.screenHeight);
    if (w.relay) settings.relay = torv::ParseRelayOption(*w.relay);
    // The window's phones are for people: ids from the system's entropy unless --seed is given.
    settings.randomSeed = torv::ChooseDeviceSeed(w.seed, true);
#ifdef TORV_HAS_AR
    // The world has to be in the settings before the camera controls are built further down,
    // because they are given settings.world as well.
    if (w.env) settings.world = torv::LoadEnvironmentOption(w.env);
    settings.cacheDirectory = w.cache;
#endif
  } catch (const std::invalid_argument& e) {
    std::cerr << "torv window: " << e.what() << "\n";
    return 2;
  }
  // Made once, outside the per-phone function below, so that all phones get the same hub. With a
  // relay none is made, as the phones then meet there.
  if (!w.relay) settings.hub = arplatform::net::NetworkHub::Create();  // the phones of this window meet here
#ifdef TORV_HAS_AR
  settings.room = std::make_shared<arplatform::sim::PhoneRoom>();  // and see each other
#endif
  // Index 0 is the list scene and also stands for "no scene asked for", so an empty name skips the
  // lookup.
  int sceneIndex = 0;
  if (!w.scene.empty()) {
    // A throwaway device with default settings, used only for its build list and gone at the end
    // of this block. It lets a mistyped scene name fail before the real phones are created.
    auto probe = torv::CreateDevice({});
    sceneIndex = torv::ResolveScene(*probe, w.scene);
    if (sceneIndex < 0) {
      std::cerr << "torv window: " << torv::UnknownSceneMessage(*probe, w.scene) << "\n";
      return 2;
    }
  }
  torv::WindowOptions options;
  options.devices = w.devices;
  options.frames = w.frames;
  options.frameReport = w.frameReport;
  options.deviceRole = torv::NetworkingRole;
  options.panel = true;
  options.panelContent = torv::PanelContentFor;
  options.printLog = w.printLog;
  // An empty string means the options are accepted; otherwise it is the text to show the user.
  std::string problem = torv::ValidateWindowOptions(options);
  if (!problem.empty()) {
    std::cerr << "torv window: " << problem << "\n";
    return 2;
  }
#ifdef TORV_HAS_AR
  // Must live until RunWindow has returned: the event hook comes from it, the per-phone function
  // attaches devices to it, and it is asked afterwards whether the recording failed.
  torv::WindowCameraControls cameraControls(w.devices, w.recordCamera, settings.world);
  // The string is the complaint about the record file, not its name; empty means there is nothing
  // to complain about.
  if (std::string record = cameraControls.CheckRecordFile(); !record.empty()) {
    std::cerr << "torv window: " << record << "\n";
    return 2;
  }
  options.eventHook = cameraControls.Hook();
#endif
  // RunWindow calls this function to make the phone at `index`. It captures the locals by
  // reference, which holds because they all outlive the call.
  int code = torv::RunWindow(options, [&](int index) {
    auto app = torv::CreateDevice(torv::PhoneSettings(settings, index));
#ifdef TORV_HAS_AR
    // Attached before any frame is run here, so the controls are in place from the phone's first
    // frame.
    cameraControls.Attach(*app, index);
#endif
    // The list scene comes first (it creates the return gesture); then the asked-for scene.
    if (sceneIndex != 0) {
      app->Frame(1.0f / 60.0f);
      app->LoadScene(sceneIndex);
    }
    return app;
  });
#ifdef TORV_HAS_AR
  // A failed recording makes the command fail even when the window itself closed normally.
  if (cameraControls.recordFailed()) return 2;
#endif
  // Any other code is folded into 2, the same value the refused options above return.
  return code == 0 ? 0 : 2;
}
#endif

// --log-level for the servers: the least severe level they print.
void AddLogLevelOption(CLI::App* command, engine::LogType& level) {
  // The callback keeps a reference to `level`, so the variable must outlive the parse.
  // `default_str` only fills the help text: without the option `level` keeps the value the caller
  // gave it, which therefore has to match "info".
  command
      ->add_option_function<std::string>(
          "--log-level", [&level](const std::string& text) { engine::ParseLogLevel(text, level); },
          "Least severe log line printed to standard error: error, warning or info")
      ->check(CLI::IsMember({"error", "warning", "info"}))
      ->default_str("info");
}

// `--threads N`: the size of the program's one task pool, on every command that has work for it.
void AddThreadsOption(CLI::App* command, int& threads) {
  // Called for several commands with the same variable, so the count lands in one place whether it
  // is given as `torv --threads 4` or `torv run --threads 4`. The value held at the time of the
  // call becomes the default shown in the help.
  command
      ->add_option("--threads", threads,
                   "Threads of the program's task pool, the main thread included (default: this machine's, at "
                   "most 16)")
      ->default_val(threads)
      ->check(CLI::Range(1, engine::TaskPool::kMaxThreads));
}

}  // namespace

// Works in a fixed order: declare every command with its options bound to locals, parse once,
// check the data folder, create the task pool, then hand over to the chosen command. The option
// structs hold only defaults until the parse, so nothing may act on them earlier. A refused
// command line or a failed check returns 2.
int main(int argc, char** argv) {
  CLI::App cli{"TORV Examples: an augmented-reality showcase on a simulated AR platform"};
  // Zero subcommands is allowed because a bare `torv` opens the window or runs the tour; two
  // different ones are refused.
  cli.require_subcommand(0, 1);
  cli.set_version_flag("--version", std::string("torv ") + TORV_VERSION, "Print the version and exit");

  auto* scenes = cli.add_subcommand("scenes", "Print the build list: build index, scene name and path");
  bool scenesMarkdown = false;
  scenes->add_flag("--markdown", scenesMarkdown,
                   "Print the README's scene table instead, from each scene's guide (app/guides/NAME.md)");

#ifdef TORV_HAS_AR
  auto* envsCmd = cli.add_subcommand("envs", "Print the shipped rooms (for --env): name, then what the room is");
#endif

  // The options below write straight into this struct's members, so it has to stay in scope until
  // the parse is done.
  torv::RunOptions run;
  auto* runCmd = cli.add_subcommand("run", "Run one scene headless and deterministic, driven by a script");
  runCmd->add_option("--scene", run.scene, "Scene name or build index")->required();
  runCmd->add_option("--script", run.script, "Script file (see docs/scripts.md)");
  runCmd->add_option("--frames", run.extraFrames, "Frames to run after the script (60 without a script)");
  runCmd->add_option("--screen", run.screen, "Logical screen size WIDTHxHEIGHT")->default_val("1080x1920");
  runCmd->add_option("--relay", run.relay, "Play through the relay at HOST:PORT instead of in-process");
  runCmd->add_option("--out", run.out, "Folder for the script's screenshots");
  runCmd->add_option("--env", run.env,
                     "Room the simulated camera looks at: a shipped room's name (`torv envs`), a folder or a file");
  runCmd->add_option("--seed", run.seed,
                     "Random seed of the device (ids, noise); a relay run otherwise draws one from the system");
  runCmd->add_option("--cache", run.cache, "Folder for downloaded feature files (default $XDG_CACHE_HOME/torv)");
  runCmd->add_option("--devices", run.devices, "Number of phones (1 to 8); `device K` in the script selects one")
      ->default_val(1);

  arplatform::net::RelayOptions relay;
  auto* relayCmd = cli.add_subcommand("relay", "Run the relay server that lets separate processes play together");
  // Passing the struct's own value as the default, here and in the options that follow, keeps the
  // help text in step with the behaviour: a default is changed in the struct, not here.
  relayCmd->add_option("--bind", relay.bindAddress, "Address to listen on (0.0.0.0: every interface)")
      ->default_val(relay.bindAddress);
  // Starts at Log to agree with the "info" the help names as the default.
  engine::LogType relayLogLevel = engine::LogType::Log;
  AddLogLevelOption(relayCmd, relayLogLevel);
  relayCmd->add_option("--port", relay.port, "UDP port (0 picks a free one)")
      ->default_val(relay.port)
      ->check(CLI::Range(0, 65535));
  relayCmd->add_option("--db", relay.databasePath, "SQLite file keeping the sessions' key-value stores")
      ->default_val(relay.databasePath);
  relayCmd->add_option("--max-connections", relay.maxConnections, "Connections in all")
      ->default_val(relay.maxConnections)
      ->check(CLI::Range(1, 4095));
  relayCmd->add_option("--max-per-address", relay.maxConnectionsPerAddress, "Connections from one IPv4 address")
      ->default_val(relay.maxConnectionsPerAddress)
      ->check(CLI::Range(1, 4095));
  relayCmd->add_option("--join-timeout-ms", relay.joinTimeoutMs, "Drop a connection that holds no session this long")
      ->default_val(relay.joinTimeoutMs)
      ->check(CLI::Range(100, 600000));
  relayCmd->add_option("--link-timeout-ms", relay.linkTimeoutMs, "Drop a client that is silent this long")
      ->default_val(relay.linkTimeoutMs)
      ->check(CLI::Range(1000, 600000));
  // From 1,048,576 bytes (1 MiB) to 4,294,967,296 (4 GiB). The `size_t{1}` matters: shifting a
  // plain int by 32 would be undefined.
  relayCmd->add_option("--max-queued-bytes", relay.maxQueuedBytes, "Bytes queued for one receiver before it is dropped")
      ->default_val(relay.maxQueuedBytes)
      ->check(CLI::Range(size_t{1} << 20, size_t{1} << 32));

#ifdef TORV_HAS_AR
  arplatform::localization::VpsCommandOptions vps;
  auto* vpsCmd = cli.add_subcommand("vps", "Run the visual positioning service (docs/vps-protocol.md)");
  vpsCmd->add_option("--bind", vps.server.bindAddress, "Address to listen on")->default_val(vps.server.bindAddress);
  vpsCmd->add_option("--port", vps.server.port, "TCP port; 0 picks a free one")->default_val(vps.server.port);
  vpsCmd->add_option("--maps", vps.maps, "Folder of .torvmap files, or one file (default: build the environment's)");
  vpsCmd->add_option("--env", vps.environment, "Room (NAME, folder or file) whose places are mapped without --maps");
  AddLogLevelOption(vpsCmd, vps.logLevel);
  arplatform::localization::VpsMapCommandOptions vpsMap;
  // Nested under `vps`, so `torv vps map` marks both commands as used. The dispatch at the end
  // depends on this and has to ask for `map` first.
  auto* vpsMapCmd = vpsCmd->add_subcommand("map", "Build maps of an environment's places into .torvmap files");
  vpsMapCmd->add_option("--env", vpsMap.environment, "Room: NAME, folder or file (default: the living room)");
  vpsMapCmd->add_option("--place", vpsMap.place, "Place identifier (default: every place)");
  vpsMapCmd->add_option("--out", vpsMap.out, "Folder for the files")->default_val(vpsMap.out);
  AddLogLevelOption(vpsMapCmd, vpsMap.logLevel);
  arplatform::sim::GltfImportOptions envImport;
  CLI::App* envImportCmd = torv::AddEnvImportCommand(cli, envImport);
#endif

#ifdef TORV_HAS_RENDER
  WindowCommand window;
  auto* windowCmd = cli.add_subcommand("window", "Open the desktop window with N simulated phones side by side");
  windowCmd->add_option("--scene", window.scene, "Scene to open (name or build index); the scene list by default");
  windowCmd->add_option("--screen", window.screen, "Each phone's logical screen WIDTHxHEIGHT")
      ->default_val("1080x1920");
  windowCmd->add_option("--devices", window.devices, "Number of phones (1 to 8)")->default_val(1);
  windowCmd->add_option("--frames", window.frames, "Exit after N frames (0: run until closed)")->default_val(0);
  windowCmd->add_option("--relay", window.relay, "Play through the relay at HOST:PORT instead of in-process");
  windowCmd->add_option("--env", window.env, "Room the cameras start in: NAME (`torv envs`), a folder or a file");
  windowCmd->add_option("--cache", window.cache, "Folder for downloaded feature files (default $XDG_CACHE_HOME/torv)");
  windowCmd->add_option("--record-camera", window.recordCamera, "Record the first phone's camera path to FILE");
  windowCmd->add_option("--seed", window.seed, "Random seed of the phones (otherwise drawn from the system)");
  windowCmd->add_flag("--log", window.printLog, "Also print every phone's log lines as \"#N [level] text\"");
  windowCmd->add_flag("--frame-report", window.frameReport,
                      "At exit, print the frame rate's median and 5th percentile (after the first second)");
  {
    // The help footer is built from WindowControls(), so a control added there shows up here
    // without another edit.
    std::string controls = "\nControls:\n";
    for (const torv::WindowControl& c : torv::WindowControls()) {
      std::string input = c.input;
      // Pads the input column to 42 bytes: an input of 10 gets 32 spaces, and one of 42 or more
      // gets a single space so that it never touches the effect text.
      controls += "  " + input + std::string(input.size() < 42 ? 42 - input.size() : 1, ' ') + c.effect + "\n";
    }
    windowCmd->footer(controls);
  }

  torv::TourOptions tour;
  auto* tourCmd = cli.add_subcommand("tour", "Visit every scene headless; write screenshots and index.html");
  tourCmd->add_option("--out", tour.out, "Folder for the gallery")->default_val(tour.out);
  tourCmd->add_option("--env", tour.env, "Room the scenes run in: NAME (`torv envs`), a folder or a file");
#endif

  // One variable shared by every command's --threads; without the option the pool gets the
  // machine's count.
  int threads = engine::TaskPool::MachineThreadCount();
  AddThreadsOption(&cli, threads);  // the window started without a command
  for (CLI::App* command : {runCmd, relayCmd}) AddThreadsOption(command, threads);
#ifdef TORV_HAS_AR
  for (CLI::App* command : {vpsCmd, vpsMapCmd}) AddThreadsOption(command, threads);
#endif
#ifdef TORV_HAS_RENDER
  for (CLI::App* command : {windowCmd, tourCmd}) AddThreadsOption(command, threads);
#endif

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also reports --help and --version as a ParseError. For those, exit() prints the text
    // and returns 0, which is kept; real errors have various codes and all become 2.
    int code = cli.exit(e);
    return code == 0 ? 0 : 2;
  }

#ifdef TORV_HAS_AR
  // The phones' world comes from the program's data: say where it was looked for, once, up front.
  if (*runCmd || (!*scenes && !*relayCmd && !*vpsCmd)) {
    // Reached by every command except `scenes`, `relay` and `vps`, and by a start without a
    // command. The returned folder is ignored: the call is made for the exception it throws when
    // the data cannot be found.
    try {
      engine::AssetsFolder();
    } catch (const engine::DataFolderError& e) {
      std::cerr << "torv: " << e.what() << "\n";
      return 2;
    }
  }
#endif

  // The program's one task pool: every device, server and library of this process works on it.
  const auto tasks = std::make_shared<engine::TaskPool>(threads);
#ifdef TORV_HAS_AR
  // Declared after the pool it refers to, so it is destroyed first when main returns.
  const arplatform::vision::OpenCVThreads openCV(*tasks);
  // The two vps structs get a plain pointer and do not own the pool. That holds because `tasks` is
  // a local of main and lives until the command has returned.
  vps.server.tasks = tasks.get();
  vpsMap.tasks = tasks.get();
#endif
  run.tasks = tasks;
#ifdef TORV_HAS_RENDER
  tour.tasks = tasks;
#endif
  // llvmpipe, the software renderer, keeps rasterizer threads of its own, as many as the machine
  // has: as many as the pool's, unless LP_NUM_THREADS says otherwise.
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), /*overwrite=*/0);

  if (*scenes) {
    // The build list is read from a device, so one with default settings is made just for that; no
    // frame is run on it.
    auto app = torv::CreateDevice({});
    if (scenesMarkdown) {
      std::vector<std::string> names;
      // Names are collected in build order because the table numbers its rows by position: the
      // first name becomes row 0.
      for (int i = 0; i < app->sceneCountInBuildSettings(); ++i)
        names.push_back(engine::Application::SceneNameFromPath(app->GetScenePathByBuildIndex(i)));
      try {
        // The table is complete before anything is printed, so a scene without a guide leaves
        // standard output empty and gives only the error.
        std::cout << torv::SceneTableMarkdown(names);
      } catch (const std::invalid_argument& e) {
        std::cerr << "torv scenes: " << e.what() << "\n";
        return 2;
      }
      return 0;
    }
    for (int i = 0; i < app->sceneCountInBuildSettings(); ++i) {
      const std::string& path = app->GetScenePathByBuildIndex(i);
      // Tab-separated, one scene per line, in build order.
      std::cout << i << "\t" << engine::Application::SceneNameFromPath(path) << "\t" << path << "\n";
    }
    return 0;
  }
#ifdef TORV_HAS_AR
  if (*envsCmd) {
    const auto rooms = arplatform::sim::ShippedEnvironments();
    // An empty list is an error rather than empty output, and the message names the folder that
    // was searched.
    if (rooms.empty()) {
      std::cerr << "torv envs: no rooms in " << arplatform::sim::EnvironmentsFolder() << "\n";
      return 2;
    }
    for (const auto& room : rooms)
      std::cout << room.name << "\t" << room.summary
                << (room.name == arplatform::sim::kDefaultEnvironmentName ? " (the default)" : "") << "\n";
    return 0;
  }
#endif
  if (*runCmd) return torv::RunHeadless(run, std::cout, std::cerr);
  if (*relayCmd) return arplatform::net::RunRelay(relay, relayLogLevel);
#ifdef TORV_HAS_AR
  // Has to come before the `vps` test: with `torv vps map` both are true, and the server would
  // start instead of the maps being built.
  if (*vpsMapCmd) return arplatform::localization::RunVpsMapCommand(vpsMap);
  if (*vpsCmd) return arplatform::localization::RunVpsCommand(vps);
  if (*envImportCmd) return arplatform::sim::RunEnvImportCommand(envImport, std::cout, std::cerr);
#endif
#ifdef TORV_HAS_RENDER
  if (*windowCmd) {
    // Someone who asked for the window by name gets an error here, whereas a bare `torv` falls
    // back to the tour below.
    if (!DisplayReachable()) {
      std::cerr << "torv window: no display is reachable (DISPLAY is not set); try `torv tour` for pictures\n";
      return 2;
    }
    return RunWindowCommand(window, tasks);
  }
  if (*tourCmd) return torv::RunTour(tour, std::cout, std::cerr);

  // No subcommand: the window when a display is reachable, otherwise the headless tour.
  if (DisplayReachable()) return RunWindowCommand(WindowCommand{}, tasks);
  // Says where the pictures go, because the user asked for no command and would otherwise not
  // expect a tour.
  std::cout << "No display is reachable: touring every scene headless into ./torv-tour instead.\n"
               "(With a display, `torv` or `torv window` opens the window.)\n";
  return torv::RunTour(torv::TourOptions{}, std::cout, std::cerr);
#else
  (void)DisplayReachable;
  // Without a renderer there is neither window nor tour, so a start without a command can only
  // point to commands that work.
  std::cerr << "torv: this build has no renderer; use `torv run` or `torv scenes`\n";
  return 2;
#endif
}

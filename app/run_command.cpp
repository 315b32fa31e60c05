#include "app/run_command.h"

#include <iostream>

#include "app/build_list.h"
#include "app/device.h"
#include "app/script_commands.h"
#include "app/script_context.h"
#ifdef TORV_HAS_RENDER
#include "app/pictures.h"
#endif
#ifdef TORV_HAS_AR
#include "app/ar_environment_option.h"
#include "app/ar_script_commands.h"
#include "app/peer_script_commands.h"
#endif

namespace torv {

ScriptCommands& DefaultScriptCommands() {
  // Built on the first call and shared from then on: a command registered later through the
  // returned reference shows up for every caller.
  static ScriptCommands commands = [] {
    ScriptCommands c;
    RegisterCoreCommands(c);
#ifdef TORV_HAS_RENDER
    RegisterPictureCommands(c);
#endif
#ifdef TORV_HAS_AR
    RegisterCameraCommands(c);
    RegisterPeerCommands(c);
#endif
    return c;
  }();
  return commands;
}

namespace {

// Build index of "NAME" or "INDEX"; -1 when the build list has no such scene.
}  // namespace

int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err) {
  DeviceSettings settings;
  settings.tasks = options.tasks;
  try {
    ParseScreenSize(options.screen, settings.screenWidth, settings.screenHeight);
    if (options.relay) settings.relay = ParseRelayOption(*options.relay);
    settings.randomSeed = ChooseDeviceSeed(options.seed, options.relay.has_value());
#ifdef TORV_HAS_AR
    if (options.env) settings.world = LoadEnvironmentOption(options.env);
    settings.cacheDirectory = options.cache;
#else
    if (options.env) throw std::invalid_argument("--env needs a build with the AR platform");
#endif
  } catch (const std::invalid_argument& e) {
    err << "torv run: " << e.what() << "\n";
    return 2;
  }
  if (options.devices < 1 || options.devices > 8) {
    err << "torv run: --devices must be between 1 and 8\n";
    return 2;
  }
  if (options.extraFrames < 0) {
    err << "torv run: --frames must not be negative\n";
    return 2;
  }
  std::vector<ScriptStep> steps;
  if (options.script) {
    try {
      steps = ParseScriptFile(*options.script, DefaultScriptCommands());
    } catch (const ScriptError& e) {
      err << "torv run: " << e.what() << "\n";
      return 2;
    }
  }

  // Several phones of one run meet in one in-process hub (or each at the relay).
  if (options.devices > 1 && !settings.relay) settings.hub = arplatform::net::NetworkHub::Create();
#ifdef TORV_HAS_AR
  // ... and see each other in one room: each shows the others its screen's picture.
  if (options.devices > 1) {
    settings.room = std::make_shared<arplatform::sim::PhoneRoom>();
    EnsureGraphics();
  }
#endif
  std::vector<std::unique_ptr<engine::Application>> apps;
  for (int d = 0; d < options.devices; ++d) apps.push_back(CreateDevice(PhoneSettings(settings, d)));
  engine::Application& app = *apps.front();
  int index = ResolveScene(app, options.scene);
  if (index < 0) {
    err << "torv run: " << UnknownSceneMessage(app, options.scene) << "\n";
    return 2;
  }
  // One phone prints its log as it is; several prefix each line with the phone's number.
  std::vector<engine::Subscription> echoes;
  for (size_t d = 0; d < apps.size(); ++d) {
    const std::string prefix = apps.size() > 1 ? "#" + std::to_string(d + 1) + " " : "";
    echoes.push_back(apps[d]->log().logMessageReceived().Subscribe(
        [&out, prefix](const std::string& text, const std::string&, engine::LogType type) {
          out << prefix << "[" << engine::LogLevelName(type) << "] " << text << "\n";
        }));
  }

  ScriptContext ctx(app, options.frameSeconds, out);
  for (size_t d = 1; d < apps.size(); ++d) ctx.AddDevice(*apps[d]);
  ctx.outputFolder = options.out;
  // The application always starts in the scene list; then the asked-for scene is loaded.
  ctx.Frames(1);
  if (index != 0) {
    for (auto& a : apps) a->LoadScene(index);
    ctx.Frames(1);
  }
  try {
    for (const auto& step : steps) {
      ctx.currentStep(step.where);
      step.run(ctx);
    }
    ctx.currentStep("end of run");
    ctx.Frames(options.script ? options.extraFrames : std::max(options.extraFrames, 60));
  } catch (const ScriptError& e) {
    out.flush();
    err << "torv run: " << e.what() << "\n";
    return 2;
  }
  out.flush();
  if (ctx.failures() > 0) {
    err << "torv run: " << ctx.failures() << " expectation(s) failed\n";
    return 1;
  }
  return 0;
}

}  // namespace torv

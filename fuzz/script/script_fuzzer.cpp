// libFuzzer target for the script tokenizer and parser with the program's core, camera and peer
// commands (`peer join`, `shared state`): any text parses to steps or is refused with "file:line: reason". Nothing runs: a
// parsed step is only built, so the harness links the commands' parsers without the engine
// they drive (see run.sh).
#include "app/ar_script_commands.h"
#include "app/peer_script_commands.h"
#include "app/script.h"
#include "app/script_commands.h"
#include "fuzz/text_fuzz_main.h"

namespace {

const torv::ScriptCommands& Commands() {
  static const torv::ScriptCommands commands = [] {
    torv::ScriptCommands c;
    torv::RegisterCoreCommands(c);
    torv::RegisterCameraCommands(c);
    torv::RegisterPeerCommands(c);
    return c;
  }();
  return commands;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzText(data, size, [](const std::string& text) {
    try {
      auto steps = torv::ParseScript(text, "fuzz.torvscript", Commands());
      for (const auto& step : steps)
        if (!step.run || step.where.rfind("fuzz.torvscript:", 0) != 0) std::abort();
    } catch (const torv::ScriptError& e) {
      if (e.where().rfind("fuzz.torvscript", 0) != 0 || e.reason().empty()) std::abort();
    }
  });
}

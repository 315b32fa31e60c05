// `torv run`: one device, headless and deterministic (fixed frame duration), driven by a script.
// Every log line goes to standard output as "[level] text". Exit codes: 0 all expectations held,
// 1 an expectation failed, 2 a bad argument or script (with file, line and reason).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/script.h"
#include "engine/core/task_pool.h"

namespace torv {

struct RunOptions {
  std::string scene;                 // name or build index
  std::optional<std::string> script; // script file
  int extraFrames = 0;               // frames run after the script
  std::string screen = "1080x1920";
  std::optional<std::string> relay;  // HOST:PORT
  std::string out;                   // folder for relative screenshot files
  std::optional<std::string> env;    // environment file for the simulated camera
  std::string cache;                 // feature cache folder; empty: the user's
  int devices = 1;                   // phones in the run (1 to 8), in one session backend
  float frameSeconds = 1.0f / 60.0f;
  std::optional<uint64_t> seed;      // --seed N; without it a relay run draws one from the system
  std::shared_ptr<engine::TaskPool> tasks{};  // the program's pool; null: everything on this thread
};

int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err);

// The command set `torv run` scripts use.
ScriptCommands& DefaultScriptCommands();

}  // namespace torv

// The built-in script commands (input, waiting, expectations). Subsystems add their own (camera
// moves, screenshots) by registering more parsers on the same ScriptCommands.
#pragma once

#include "app/script.h"

namespace torv {

void RegisterCoreCommands(ScriptCommands& commands);

}  // namespace torv

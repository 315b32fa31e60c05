// Script commands that add simulated peer phones to a run: other devices in the same process,
// looking at the same world through the same networking backend (the in-process hub, or the
// relay the run uses), each with a shared-AR session of its own.
//   peer join "ROOM" X Y Z LX LY LZ   a new phone at (X, Y, Z) looking at (LX, LY, LZ), swaying
//                                     ±0.15 m sideways as the colocalization model asks; it joins
//                                     ROOM and steps once after every frame of the run (1 frame)
// Coordinates are environment coordinates, like the camera commands'; numbers must be finite.
#pragma once

#include "app/script.h"

namespace torv {

void RegisterPeerCommands(ScriptCommands& commands);

}  // namespace torv

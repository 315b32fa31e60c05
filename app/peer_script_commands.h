// Script commands for shared AR: simulated peer phones added to a run, and forcing this device's
// synchronization state. Peers are other devices in the same process,
// looking at the same world through the same networking backend (the in-process hub, or the
// relay the run uses), each with a shared-AR session of its own.
//   peer join "ROOM" X Y Z LX LY LZ   a new phone at (X, Y, Z) looking at (LX, LY, LZ), swaying
//                                     ±0.15 m sideways as the colocalization model asks; it joins
//                                     ROOM and steps once after every frame of the run (1 frame)
//   shared state STATE                puts this device's latest shared-AR session into STATE (a
//                                     peer state name: Stable, Failed, ...); the model goes on from
//                                     there (1 frame)
// Coordinates are environment coordinates, like the camera commands'; numbers must be finite.
#pragma once

#include "app/script.h"

namespace torv {

void RegisterPeerCommands(ScriptCommands& commands);

}  // namespace torv

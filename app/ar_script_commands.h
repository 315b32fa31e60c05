// Script commands that move a device's simulated camera, in environment coordinates (metres;
// YAW turns right about y, PITCH positive looks down, ROLL about the view axis; degrees):
//   camera pose X Y Z YAW PITCH [ROLL]            puts the camera there (1 frame)
//   camera move X Y Z [YAW PITCH] over SECONDS    moves it in a straight line, turning the short
//                                                 way, over SECONDS (⌈SECONDS × 60⌉ frames, at least 1)
//   camera look X Y Z                             turns it to look at a point (1 frame)
//   camera path FILE                              plays a recorded path (its duration in frames)
// Numbers must be finite; path files are read and checked when the script is parsed.
// Register them with RegisterCameraCommands next to the core commands.
#pragma once

#include "app/script.h"

namespace torv {

void RegisterCameraCommands(ScriptCommands& commands);

}  // namespace torv

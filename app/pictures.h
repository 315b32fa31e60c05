// Pictures of headless devices: the process's offscreen graphics context (made on the first
// picture), screenshots as PNG files, and the `screenshot FILE` script command.
#pragma once

#include <string>

#include "app/script.h"
#include "engine/scene/application.h"

namespace torv {

// Makes the headless graphics context unless one exists; throws engine::GraphicsError (with the
// reason) when no usable OpenGL is found.
void EnsureGraphics();
// Runs one frame (1/60 s) that draws the device's screen and writes the picture to `path`
// (folders are made). Throws
// std::runtime_error naming the file when it cannot be written.
void SaveScreenshot(engine::Application& app, const std::string& path);
// Registers `screenshot FILE`; relative files go below the context's output folder.
void RegisterPictureCommands(ScriptCommands& commands);
// Connects a device's UI to its renderer so pictures show the UI.
void AttachRenderer(engine::Application& app);

}  // namespace torv

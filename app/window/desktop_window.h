// The desktop window: N simulated phones side by side, each its own Application, scaled to fit
// the window; a status line shows frames per second and the focused device. See window_input.h
// for the mouse, keyboard and controller mapping. Frames use measured durations, clamped to at most
// 0.1 s; pacing follows the devices' target frame rate (60 by default) with vertical sync where
// the driver offers it.
//
//   torv::WindowOptions options{.devices = 2, .frames = 0};
//   int code = torv::RunWindow(options, [&](int i) { return MakeDevice(i); });
#pragma once

#include <vector>

#include "app/window/device_layout.h"
#include "app/window/window_options.h"

namespace torv {

// Height of the status line under the phones, in window coordinates.
constexpr float kStatusBarHeight = 26.0f;

// Where the window shows phones of these logical screen sizes in a drawable of `width` × `height`
// pixels at `pixelRatio`, with or without the side panel (tests click through the same layout).
DeviceLayout PhoneLayout(const std::vector<engine::Vector2>& screens, int width, int height, float pixelRatio,
                         bool panel);

// Runs until the window is closed or `options.frames` frames have run. Returns 0 on a clean exit;
// 1 (with a message on standard error) when no display is reachable, OpenGL is unusable, the
// options are bad or a device cannot be made.
int RunWindow(const WindowOptions& options, const DeviceFactory& factory);

}  // namespace torv

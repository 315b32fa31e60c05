// A simulated phone: one Application with the showcase's services and build list, started in
// the scene list (build index 0) as the real application starts.
#pragma once

#include <memory>

#include "engine/scene/application.h"

namespace torv {

struct DeviceSettings {
  int screenWidth = 1080;
  int screenHeight = 1920;
  uint64_t randomSeed = 0x7E57u;
};

std::unique_ptr<engine::Application> CreateDevice(const DeviceSettings& settings);

// Parses "WIDTHxHEIGHT" (each 16 to 8192 pixels); throws std::invalid_argument otherwise.
void ParseScreenSize(const std::string& text, int& width, int& height);

}  // namespace torv

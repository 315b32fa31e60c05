// `--env NAME|DIR|FILE` for the commands that run scenes: the environment every simulated device
// of the process looks at (a shipped room's name, a folder holding environment.json, or an
// environment file). Load it once, then attach it to each device as it is made.
//
//   auto world = torv::LoadEnvironmentOption(options.env);   // before any device
//   ... for each device: torv::AttachEnvironment(*app, world);
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "arplatform/sim/world.h"
#include "engine/scene/application.h"

namespace torv {

// The named environment's world, or the default living room when none is given. Throws
// std::invalid_argument "--env: FILE: JSON-PATH: reason" for an unknown name or a malformed file.
std::shared_ptr<const arplatform::sim::World> LoadEnvironmentOption(const std::optional<std::string>& name);

// Makes `app`'s simulated device look at `world`, with its camera at the world's start pose.
void AttachEnvironment(engine::Application& app, std::shared_ptr<const arplatform::sim::World> world);

}  // namespace torv

// `--env FILE` for `torv window` and `torv run`: the environment every simulated device of the
// process looks at. Load it once, then attach it to each device as it is made.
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

// The environment file's world, or the default living room when no file is given. Throws
// std::invalid_argument "--env: FILE: JSON-PATH: reason" for a missing or malformed file.
std::shared_ptr<const arplatform::sim::World> LoadEnvironmentOption(const std::optional<std::string>& file);

// Makes `app`'s simulated device look at `world`, with its camera at the world's start pose.
void AttachEnvironment(engine::Application& app, std::shared_ptr<const arplatform::sim::World> world);

}  // namespace torv

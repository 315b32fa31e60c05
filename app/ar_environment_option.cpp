/*
 * Maps the optional `--env` value to a shared, read-only world and hands that world to a device's
 * simulated camera service.
 */
#include "app/ar_environment_option.h"

#include <stdexcept>

#include "arplatform/sim/environment_library.h"
#include "arplatform/sim/environment_loader.h"
#include "arplatform/sim/simulated_device.h"

namespace torv {

std::shared_ptr<const arplatform::sim::World> LoadEnvironmentOption(const std::optional<std::string>& name) {
  try {
    return name ? arplatform::sim::World::Load(arplatform::sim::ResolveEnvironment(*name))
                : arplatform::sim::World::Default();
  } catch (const arplatform::sim::EnvironmentError& e) {
    // Callers see one exception type, with the option's name put before the loader's own reason.
    throw std::invalid_argument(std::string("--env: ") + e.what());
  }
}

void AttachEnvironment(engine::Application& app, std::shared_ptr<const arplatform::sim::World> world) {
  app.Service<arplatform::sim::SimulatedDevice>().SetWorld(std::move(world));
}

}  // namespace torv

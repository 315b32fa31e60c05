/*
 * Builds one simulated phone from its settings, and holds the helpers that prepare those settings
 * from command-line values. CreateDevice attaches services and their backends first, then the
 * build list, and loads the first scene last, so that scene starts with everything in place. For
 * several phones, PhoneSettings derives each one's settings from the run's before CreateDevice is
 * called.
 */
#include "app/device.h"

#include <filesystem>
#include <random>
#include <stdexcept>

#include "app/build_list.h"
#include "arplatform/platform_info.h"
#include "engine/ui/ui_system.h"
#include "networking/device_networking.h"
#ifdef TORV_HAS_RENDER
#include "app/pictures.h"
#endif
#ifdef TORV_HAS_AR
#include "app/ar_environment_option.h"
#include "arplatform/preload/feature_preloader.h"
#endif

namespace torv {

std::unique_ptr<engine::Application> CreateDevice(const DeviceSettings& settings) {
  engine::ApplicationSettings appSettings;
  appSettings.screenWidth = settings.screenWidth;
  appSettings.screenHeight = settings.screenHeight;
  appSettings.randomSeed = settings.randomSeed;
  appSettings.tasks = settings.tasks;
  auto app = std::make_unique<engine::Application>(appSettings);
  // The results are dropped: these calls are there to have the services present before a scene
  // loads.
  app->Service<arplatform::PlatformInfo>();
  app->Service<engine::UISystem>();
  auto& networking = app->Service<Korvel::TORVExamples::DeviceNetworking>();
  // The relay wins when both are set. With neither, nothing is called and the service keeps its
  // own default.
  if (settings.relay) {
    networking.UseRelay(*settings.relay);
  } else if (settings.hub) {
    networking.UseHub(settings.hub);
  }
#ifdef TORV_HAS_RENDER
  AttachRenderer(*app);
#endif
#ifdef TORV_HAS_AR
  if (settings.world) AttachEnvironment(*app, settings.world);
  if (!settings.cacheDirectory.empty())
    app->Service<arplatform::FeaturePreloader>().settings().cacheDirectory = settings.cacheDirectory;
  if (settings.room) app->Service<arplatform::sim::PhoneService>().JoinRoom(settings.room);
#endif
  // The list must be filled before LoadScene(0), which picks its scene by index.
  AddBuildList(*app);
  app->LoadScene(0);
  return app;
}

DeviceSettings PhoneSettings(const DeviceSettings& run, int index) {
  DeviceSettings s = run;
  // Consecutive seeds, so phones differ from each other yet a run with the same base seed repeats:
  // base 100 gives 100, 101, 102.
  s.randomSeed = run.randomSeed + static_cast<uint64_t>(index);
#ifdef TORV_HAS_AR
  if (index > 0) {
    const std::filesystem::path base =
        run.cacheDirectory.empty() ? arplatform::FeaturePreloader::DefaultCacheDirectory() : std::filesystem::path(run.cacheDirectory);
    // Folder names count from 1 while `index` counts from 0, so index 1 uses "phone2". Index 0
    // skips this block and keeps the run's folder.
    s.cacheDirectory = (base / ("phone" + std::to_string(index + 1))).string();
  }
#endif
  return s;
}

uint64_t ChooseDeviceSeed(std::optional<uint64_t> seed, bool sharedWithOthers) {
  if (seed) return *seed;
  // Reads the default from the struct itself, so the value is kept in one place.
  if (!sharedWithOthers) return DeviceSettings{}.randomSeed;
  std::random_device entropy;
  // Two draws fill the upper and lower halves of the 64-bit seed.
  return (static_cast<uint64_t>(entropy()) << 32) ^ static_cast<uint64_t>(entropy());
}

std::string NetworkingRole(const engine::Application& device) {
  // Uses the lookup that can give null, so a device without the service simply yields an empty
  // role.
  const auto* networking = device.FindService<arplatform::net::DeviceNetworking>();
  return networking != nullptr && networking->HostsASession() ? "host" : "";
}

arplatform::net::RelayClientOptions ParseRelayOption(const std::string& text) {
  arplatform::net::RelayClientOptions options;
  std::string error;
  if (!arplatform::net::ParseRelayAddress(text, options, error)) throw std::invalid_argument("--relay: " + error);
  return options;
}

void ParseScreenSize(const std::string& text, int& width, int& height) {
  auto x = text.find('x');
  auto bad = [&] {
    return std::invalid_argument("--screen must be WIDTHxHEIGHT with each between 16 and 8192 pixels, not \"" + text +
                                 "\"");
  };
  // Needs at least one character on both sides of the first `x`. A second one, as in "10x20x30",
  // stays in the height part and fails the digit test.
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) throw bad();
  std::string ws = text.substr(0, x), hs = text.substr(x + 1);
  for (const auto* s : {&ws, &hs})
    if (s->size() > 5 || s->find_first_not_of("0123456789") != std::string::npos) throw bad();
  // At most five digits reach std::stoi, so the conversion cannot overflow; the range is checked
  // afterwards.
  width = std::stoi(ws);
  height = std::stoi(hs);
  if (width < 16 || height < 16 || width > 8192 || height > 8192) throw bad();
}

}  // namespace torv

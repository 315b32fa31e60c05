// A simulated phone: one Application with the showcase's services and build list, started in
// the scene list (build index 0) as the real application starts.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "arplatform/net/enet_transport.h"
#include "arplatform/net/network_hub.h"
#include "engine/scene/application.h"
#ifdef TORV_HAS_AR
#include "arplatform/phones/phone_service.h"
#include "arplatform/sim/world.h"
#endif

namespace torv {

struct DeviceSettings {
  int screenWidth = 1080;
  int screenHeight = 1920;
  uint64_t randomSeed = 0x7E57u;
  // Networking backend: the relay when set, else `hub` (devices of one process share it), else
  // a hub of the device's own.
  std::optional<arplatform::net::RelayClientOptions> relay{};
  std::shared_ptr<arplatform::net::NetworkHub> hub{};
  // The process's task pool, which the host owns; null: the device's tasks run on the calling
  // thread.
  std::shared_ptr<engine::TaskPool> tasks{};
#ifdef TORV_HAS_AR
  // The environment the simulated camera looks at; null: the default living room.
  std::shared_ptr<const arplatform::sim::World> world{};
  // Where feature preloading keeps its downloads; empty: $XDG_CACHE_HOME/torv, else ~/.cache/torv.
  std::string cacheDirectory{};
  // The phones that see each other (devices of one window); null: this phone is alone.
  std::shared_ptr<arplatform::sim::PhoneRoom> room{};
#endif
};

std::unique_ptr<engine::Application> CreateDevice(const DeviceSettings& settings);

// The settings of phone `index` (0-based) of a run with several: its own random seed and, as a
// real phone has, a feature cache of its own (phone 1 keeps the run's; phone K a "phoneK" folder
// inside it, or inside the user's default cache).
DeviceSettings PhoneSettings(const DeviceSettings& run, int index);

// The random seed of a run's devices: `seed` when given (--seed N makes any run repeatable);
// otherwise, for runs where other people's devices may meet this one (the window, any run through
// a relay), a seed from the system's entropy source, so generated session and device ids never
// collide by accident; otherwise the fixed default, so a headless run is the same every time.
uint64_t ChooseDeviceSeed(std::optional<uint64_t> seed, bool sharedWithOthers);

// The role the window's label shows for a phone: "host" while it hosts a networking session,
// else empty (read from the device's live sessions, so it follows joins, leaves and host changes).
std::string NetworkingRole(const engine::Application& device);

// Parses "HOST:PORT" for --relay; throws std::invalid_argument with the reason otherwise.
arplatform::net::RelayClientOptions ParseRelayOption(const std::string& text);

// Parses "WIDTHxHEIGHT" (each 16 to 8192 pixels); throws std::invalid_argument otherwise.
void ParseScreenSize(const std::string& text, int& width, int& height);

}  // namespace torv

/*
 * Runs a simulated phone as a second engine application inside the local process. Construction
 * gives it a screen, then the local device's networking backend, world and phone room, and only
 * then creates the sessions its profile asks for. After that it advances only when it is stepped.
 * Forcing its peer state to Stable first lines its space up with the host's, using the session
 * lookup that the configuration installs after construction.
 */
#include "arplatform/mockplay/mock_player.h"

#include "arplatform/ar_log.h"
#include "arplatform/mockplay/mock_play_configuration.h"
#include "engine/scene/game_object.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "engine/render/render_system.h"
#include "arplatform/ar_session_factory.h"
#include "arplatform/mockplay/mock_play_configuration.h"
#include "arplatform/net/device_networking.h"
#include "arplatform/phones/phone_service.h"
#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "arplatform/sim/simulated_device.h"

namespace arplatform {

namespace {

// Where the index-th mock phone stands: a little over a metre ahead of the local phone, to either
// side in turn, held upright and looking the same way, so the local camera sees its screen.
sim::CameraPose MockPose(const sim::CameraPose& local, int index) {
  // Only the yaw is used, so a local phone looking up or down does not lift or sink the mock
  // phone.
  const engine::Quaternion heading = engine::Quaternion::Euler(0, local.yaw, 0);
  // Integer division pairs the indices: 0 and 1 stand 0.3 m to either side at 1.2 m ahead, 2 and 3
  // stand 0.6 m out at 1.35 m.
  const float side = (index % 2 == 0 ? 1.0f : -1.0f) * 0.3f * static_cast<float>(index / 2 + 1);
  sim::CameraPose pose = local;
  pose.position = local.position + heading * engine::Vector3(side, -0.15f, 1.2f + 0.15f * static_cast<float>(index / 2));
  pose.pitch = 10.0f;
  pose.roll = 0.0f;
  return pose;
}

}  // namespace

MockPlayer::MockPlayer(engine::Application& local, const MockPlayerProfile& profile, int index) : _name(profile.name) {
  engine::ApplicationSettings settings;
  settings.screenWidth = local.input().screen().width;
  settings.screenHeight = local.input().screen().height;
  // The seed depends only on the index, so players differ from each other but repeat from run to
  // run.
  settings.randomSeed = 0x4D6F636Bull + 7919ull * static_cast<uint64_t>(index);
  settings.tasks = local.settings().tasks;
  _app = std::make_unique<engine::Application>(settings);
  // Its screen shows who it is.
  _app->Service<engine::UISystem>();
  // A copy for the scene builder to capture, so it holds no reference to this player.
  const std::string name = _name;
  _app->AddSceneToBuild("MockPlayer.scene", [name](engine::Scene& scene) {
    const float w = static_cast<float>(scene.app().input().screen().width);
    const float h = static_cast<float>(scene.app().input().screen().height);
    auto* background = scene.CreateObject("Background")->AddComponent<engine::Image>();
    background->rect = {0, 0, w, h};
    background->color = engine::Color(0.16f, 0.42f, 0.62f);
    auto* label = scene.CreateObject("Name")->AddComponent<engine::Text>();
    label->rect = {40, h * 0.4f, w - 80, h * 0.2f};
    label->text = name;
    label->fontSize = static_cast<int>(w / 8);
    label->alignment = engine::TextAnchor::MiddleCenter;
  });
  _app->LoadScene(0);
  // The draw callback keeps a raw pointer to a service of this application; the destructor clears
  // the callback before the application goes.
  auto* ui = &_app->Service<engine::UISystem>();
  _app->Service<engine::RenderSystem>().SetUISource(
      [ui] { return engine::UIDrawFrame{ui->imguiContext(), ui->BuildDrawData()}; });
  _app->Service<net::DeviceNetworking>().UseSameBackendAs(local.Service<net::DeviceNetworking>());
  auto& localDevice = local.Service<sim::SimulatedDevice>();
  auto& device = _app->Service<sim::SimulatedDevice>();
  device.SetWorld(localDevice.sharedWorld());
  device.settings().awarenessLoadSeconds = localDevice.settings().awarenessLoadSeconds;
  // The pose is taken once, here; stepping does not make the mock phone follow the local one.
  device.cameraRig().SetPose(MockPose(localDevice.cameraRig().pose(), index));
  auto& localPhone = local.Service<sim::PhoneService>();
  // A local phone without a room gets a new one first, so both phones end up in the same room.
  if (!localPhone.room()) localPhone.JoinRoom(std::make_shared<sim::PhoneRoom>());
  _app->Service<sim::PhoneService>().JoinRoom(localPhone.room());
  _app->Frame(0.0f);

  if (profile.usesSharedARNetworking) _shared = _app->Service<SharedARNetworkingFactory>().Create();
  if (profile.usesAR) {
    if (_shared)
      _arSession = _shared->arSession();
    else
      _arSession = _ownArSession = _app->Service<ARSessionFactory>().Create();
  }
  // The _own pointers are set only for sessions made here, which marks what the destructor must
  // end itself; borrowed ones end with the shared object.
  if (profile.usesNetworking) {
    if (_shared)
      _networking = _shared->networking();
    else
      _networking = _ownNetworking = _app->Service<net::DeviceNetworking>().service().Create();
  }
  local.Service<ARLog>().Write(ARLog::kMockPlay, "created " + ToString() + " (AR " + (_arSession ? "on" : "off") +
                                                     ", networking " + (_networking ? "on" : "off") + ", shared AR " +
                                                     (_shared ? "on" : "off") + ")");
}

MockPlayer::~MockPlayer() {
  _app->Service<engine::RenderSystem>().SetUISource(nullptr);
  if (_shared) _shared->Dispose();
  if (_ownNetworking) _ownNetworking->Release();
  if (_ownArSession) _ownArSession->Dispose();
}

void MockPlayer::SetPeerState(PeerState state) {
  // Remembered even when there is no shared session to apply it to, so peerState() still reports
  // it.
  _peerState = state;
  if (!_shared || _shared->IsDisposed()) return;
  auto net = _shared->networking();
  if (state == PeerState::Stable && net && net->IsConnected() && !net->IsHost() && findSession) {
    // With no host session found, alignment is skipped but the state is still forced below.
    auto host = findSession(net->Host());
    // Maps host session coordinates through the world into this player's session. Without
    // rotation, a host origin at world x = 2 and an own origin at x = 5 put the host at x = -3.
    if (host && _shared->arSession())
      _shared->StartColocalization(_shared->arSession()->worldToSession() * host->sessionToWorld());
  }
  _shared->ForcePeerState(state);
}

std::string MockPlayer::ToString() const { return "MockPlayer(Name: " + _name + ")"; }

bool MockPlayer::Owns(const net::Peer& peer) const {
  // The shared networking is checked separately because a profile can use shared AR with
  // usesNetworking off, which leaves _networking null.
  for (const auto* n : {_networking.get(), _shared ? _shared->networking().get() : nullptr})
    if (n != nullptr && n->IsConnected() && n->Self() == peer) return true;
  return false;
}

void MockPlayer::Step(float deltaSeconds) { _app->Frame(deltaSeconds); }

}  // namespace arplatform

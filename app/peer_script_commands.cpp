/*
 * Registers two script commands. Each checks its arguments while the script is parsed and returns
 * a function that does the work when the step runs, so a malformed line fails before that. `peer
 * join` builds a second application in this process, puts it in the run's world and network, and
 * leaves it to a frame hook that steps it along with the run.
 */
#include "app/peer_script_commands.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/script_context.h"
#include "arplatform/net/device_networking.h"
#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world_limits.h"

namespace torv {

namespace {

using engine::Vector3;

struct Peer {
  std::unique_ptr<engine::Application> app;
  std::shared_ptr<arplatform::SharedARNetworking> session;
  Vector3 position, target, sideways;
  double seconds = 0.0;

  // Runs before the members are destroyed, so the session is disposed of while its application
  // still exists.
  ~Peer() {
    if (session) session->Dispose();
  }
  void Step(float frameSeconds) {
    seconds += frameSeconds;
    // A sine sway of up to 0.15 m to either side, one full swing in about 5.2 s (2π / 1.2). At
    // time 0 the offset is 0.
    Vector3 at = position + sideways * (0.15f * static_cast<float>(std::sin(seconds * 1.2)));
    float yaw = 0, pitch = 0;
    arplatform::sim::CameraPose::LookAngles(at, target, yaw, pitch);
    // The pose is set before the frame so that this frame already sees it.
    app->Service<arplatform::sim::SimulatedDevice>().cameraRig().SetPose({at, yaw, pitch, 0.0f});
    app->Frame(frameSeconds);
  }
};

}  // namespace

void RegisterPeerCommands(ScriptCommands& c) {
  c.Register("shared state", [](const std::vector<ScriptToken>& a) {
    if (a.size() != 1) throw std::invalid_argument("expected: shared state STATE");
    auto state = arplatform::ParsePeerState(a[0].text);
    if (!state) throw std::invalid_argument("STATE must be a peer state name such as Stable or Failed, not \"" + a[0].text + "\"");
    return [state = *state](ScriptContext& ctx) {
      const auto& sessions = ctx.app().Service<arplatform::SharedARNetworkingFactory>().sessions();
      if (sessions.empty()) ctx.Error("shared state: this device has no shared-AR session");
      // The last session in the list is the one forced.
      sessions.back()->ForcePeerState(state);
      ctx.Frames(1);
    };
  });

  c.Register("peer join", [](const std::vector<ScriptToken>& a) {
    if (a.size() != 7) throw std::invalid_argument("expected: peer join \"ROOM\" X Y Z LX LY LZ");
    std::string room = a[0].text;
    if (room.empty() || room.size() > 256) throw std::invalid_argument("ROOM must be 1 to 256 bytes");
    float v[6];
    const char* names[6] = {"X", "Y", "Z", "LX", "LY", "LZ"};
    for (int i = 0; i < 6; ++i) {
      v[i] = ParseFloat(a[i + 1], names[i]);
      // Written as a negated `<=` so that NaN, for which every comparison is false, is refused
      // too.
      if (!(std::fabs(v[i]) <= arplatform::sim::kMaxWorldMetres))
        throw std::invalid_argument(std::string(names[i]) + " must be between -10000 and 10000 metres");
    }
    Vector3 position{v[0], v[1], v[2]}, target{v[3], v[4], v[5]};
    // The direction to the target is normalized later and needs some length: a target 0.05 m away
    // is refused.
    if ((target - position).magnitude() < 0.1f) throw std::invalid_argument("the peer must look at a point 0.1 m or more away");
    return [room, position, target](ScriptContext& ctx) {
      auto& device = ctx.app().Service<arplatform::sim::SimulatedDevice>();
      auto& networking = ctx.app().Service<arplatform::net::DeviceNetworking>();
      networking.service();  // the backend exists from here on
      engine::ApplicationSettings settings;
      settings.randomSeed = 0x9EE5u + static_cast<uint64_t>(ctx.lines().size());
      settings.tasks = ctx.app().settings().tasks;
      auto peer = std::make_shared<Peer>();
      peer->app = std::make_unique<engine::Application>(settings);
      peer->app->AddSceneToBuild("PeerPhone.scene", [](engine::Scene&) {});
      peer->app->LoadScene(0);
      peer->app->Service<arplatform::sim::SimulatedDevice>().SetWorld(device.sharedWorld());
      auto& peerNetworking = peer->app->Service<arplatform::net::DeviceNetworking>();
      if (const auto* relay = networking.relay())
        peerNetworking.UseRelay(*relay);
      else
        peerNetworking.UseHub(networking.hub());
      Vector3 forward = (target - position).normalized();
      peer->position = position;
      peer->target = target;
      // Horizontal and at right angles to the view: looking along +Z gives +X.
      peer->sideways = Vector3::Cross(Vector3::up(), forward).normalized();
      // Places the phone and runs one frame before its session is created.
      peer->Step(0.0f);
      peer->session = peer->app->Service<arplatform::SharedARNetworkingFactory>().Create();
      peer->session->arSession()->Run({.isSharedExperienceEnabled = true});
      peer->session->networking()->Join(room);
      // The hook's copy of the pointer keeps the peer alive after this function returns.
      ctx.AddFrameHook([peer](float frameSeconds) { peer->Step(frameSeconds); });
      ctx.Frames(1);
    };
  });
}

}  // namespace torv

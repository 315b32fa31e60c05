// Test helpers for shared AR: phones (AR devices with the device networking service on one
// in-process hub) that look at the living room's shoe while stepping sideways, the motion the
// colocalization model asks for. Test-only.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "arplatform/ar_test_support.h"
#include "arplatform/net/device_networking.h"
#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/world.h"

namespace arplatform::test {

// The shoe of the default living room, environment coordinates (a little above its base).
inline engine::Vector3 ShoePosition() { return {0.9f, 0.08f, -0.7f}; }

class SharedARPhone : public ARDevice {
 public:
  SharedARPhone(std::shared_ptr<net::NetworkHub> hub, engine::Vector3 start, uint64_t seed)
      : ARDevice(sim::World::Default(), seed), _start(start) {
    app->Service<net::DeviceNetworking>().UseHub(std::move(hub));
    Look(start);
  }

  SharedARNetworkingFactory& sharedFactory() { return app->Service<SharedARNetworkingFactory>(); }

  // A shared-AR session on a new AR session, run with maps on, joined to `room`.
  std::shared_ptr<SharedARNetworking> Join(const std::string& room) {
    session = sharedFactory().Create();
    session->arSession()->Run({.isSharedExperienceEnabled = true});
    session->networking()->Join(room);
    return session;
  }

  // The camera at `position`, looking at the shoe.
  void Look(engine::Vector3 position) {
    float yaw = 0, pitch = 0;
    sim::CameraPose::LookAngles(position, ShoePosition(), yaw, pitch);
    device().cameraRig().SetPose({position, yaw, pitch, 0.0f});
  }
  // One frame of a slow sideways sway (±0.25 m along x at about 0.3 m/s), still looking at the shoe.
  void SwayStep() {
    _phase += kFrame;
    Look(_start + engine::Vector3{0.25f * std::sin(_phase * 1.2f), 0.0f, 0.0f});
  }

  std::shared_ptr<SharedARNetworking> session;

 private:
  engine::Vector3 _start;
  float _phase = 0.0f;
};

// Two phones in one process: A joins first (the host), then B.
struct SharedARPair {
  std::shared_ptr<net::NetworkHub> hub = net::NetworkHub::Create();
  SharedARPhone host{hub, {0.4f, 1.3f, -2.4f}, 0xA11CEu};
  SharedARPhone client{hub, {1.8f, 1.2f, -1.9f}, 0xB0Bu};

  void Frames(int count, bool sway = true) {
    for (int i = 0; i < count; ++i) {
      if (sway) {
        host.SwayStep();
        client.SwayStep();
      }
      host.app->Frame(kFrame);
      client.app->Frame(kFrame);
    }
  }
  void JoinBoth(const std::string& room = "shared-room") {
    host.Join(room);
    Frames(3, false);
    client.Join(room);
    Frames(3, false);
  }
  // Frames until both are Stable (at most `maxFrames`); true when they are.
  bool RunUntilStable(int maxFrames = 60 * 20) {
    for (int i = 0; i < maxFrames; ++i) {
      if (host.session->localPeerState() == PeerState::Stable && client.session->localPeerState() == PeerState::Stable)
        return true;
      Frames(1);
    }
    return false;
  }
};

}  // namespace arplatform::test

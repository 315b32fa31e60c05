// The networking service of one device (Application): which backend its sessions use (the
// process's in-process hub, or a relay) and the per-frame pump that raises every networking
// notification on the device's main thread, in the platform-events step of the frame. Shared AR
// and the scenes' own networking use the same service, so they meet in the same sessions.
//
//   app.Service<arplatform::net::DeviceNetworking>().UseHub(hub);   // before the first session; else a lone hub
//   auto networking = app.Service<arplatform::net::DeviceNetworking>().service().Create();
#pragma once

#include <memory>

#include "arplatform/net/networking_service.h"
#include "engine/scene/application.h"

namespace arplatform::net {

class DeviceNetworking : public engine::ApplicationService {
 public:
  explicit DeviceNetworking(engine::Application& app) : _app(app) {}

  int order() const override { return 10; }  // before the UI's event step
  void OnPumpEvents() override;

  // Chooses the backend; only before the service exists (the first call to service()).
  void UseHub(std::shared_ptr<NetworkHub> hub);
  void UseRelay(const RelayClientOptions& relay);
  // The backend `other` uses (its hub, made now when it has none yet, or its relay).
  void UseSameBackendAs(DeviceNetworking& other);
  // The service, made on first use (with a hub of its own when no backend was chosen).
  NetworkingService& service();
  bool started() const { return static_cast<bool>(_service); }
  // The backend chosen: the hub (null when a relay is used) or the relay's options (null for a hub).
  const std::shared_ptr<NetworkHub>& hub() const { return _hub; }
  const RelayClientOptions* relay() const { return _relay.get(); }
  // True while one of this device's sessions is connected with this device as its host.
  bool HostsASession() const;
  // True while one of this device's sessions waits for its Join to be answered through the relay
  // (the link is being opened, or the relay has not answered yet).
  bool ConnectingToRelay() const;

 private:
  engine::Application& _app;
  std::shared_ptr<NetworkHub> _hub;
  std::unique_ptr<RelayClientOptions> _relay;
  std::unique_ptr<NetworkingService> _service;
};

}  // namespace arplatform::net

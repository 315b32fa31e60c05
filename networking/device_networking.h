// The networking service of one device (Application): which backend its sessions use (the
// process's in-process hub, or a relay) and the per-frame pump that raises every networking
// notification on the device's main thread, in the platform-events step of the frame.
//
//   app.Service<DeviceNetworking>().UseHub(hub);   // before the first session; else a lone hub
//   auto networking = app.Service<DeviceNetworking>().service().Create();
#pragma once

#include <memory>

#include "arplatform/net/networking_service.h"
#include "engine/scene/application.h"

namespace Korvel::TORVExamples {

class DeviceNetworking : public engine::ApplicationService {
 public:
  explicit DeviceNetworking(engine::Application& app) : _app(app) {}

  int order() const override { return 10; }  // before the UI's event step
  void OnPumpEvents() override;

  // Chooses the backend; only before the service exists (the first call to service()).
  void UseHub(std::shared_ptr<arplatform::net::NetworkHub> hub);
  void UseRelay(const arplatform::net::RelayClientOptions& relay);
  // The service, made on first use (with a hub of its own when no backend was chosen).
  arplatform::net::NetworkingService& service();
  bool started() const { return static_cast<bool>(_service); }

 private:
  engine::Application& _app;
  std::shared_ptr<arplatform::net::NetworkHub> _hub;
  std::unique_ptr<arplatform::net::RelayClientOptions> _relay;
  std::unique_ptr<arplatform::net::NetworkingService> _service;
};

}  // namespace Korvel::TORVExamples

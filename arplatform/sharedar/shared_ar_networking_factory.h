// SharedARNetworkingFactory: the shared-AR entry point of one Application (a service:
// app.Service<SharedARNetworkingFactory>()). It makes shared-AR networking sessions on the
// device's AR session factory and networking service, and raises the global notification.
//
// Global notification:
//   networkingInitialized   raised inside Create(), after the object is complete; a new
//                           subscriber is told at once of every session that is not disposed,
//                           in creation order.
// The factory keeps each session alive until it is disposed; whoever created one disposes it
// when done with it (Dispose also releases its networking session and, for Create() without an
// AR session, its AR session).
//
//   auto sub = app.Service<SharedARNetworkingFactory>().networkingInitialized().Subscribe(
//       [](const std::shared_ptr<SharedARNetworking>& s) { follow(s); });
//   auto shared = app.Service<SharedARNetworkingFactory>().Create(scenesArSession);
#pragma once

#include <memory>
#include <vector>

#include "arplatform/notification.h"
#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/scene/application.h"

namespace arplatform {

class SharedARNetworkingFactory : public engine::ApplicationService {
 public:
  using SessionNotification = Notification<const std::shared_ptr<SharedARNetworking>&>;

  explicit SharedARNetworkingFactory(engine::Application& app);
  ~SharedARNetworkingFactory() override;

  // With a new AR session of its own (made, not run: run it with isSharedExperienceEnabled) and a
  // new networking session of the device. Settings: defaultSettings() unless given.
  std::shared_ptr<SharedARNetworking> Create();
  std::shared_ptr<SharedARNetworking> Create(const SharedARSettings& settings);
  // For an AR session the caller holds (and disposes), with a new networking session.
  std::shared_ptr<SharedARNetworking> Create(std::shared_ptr<ARSession> arSession);
  std::shared_ptr<SharedARNetworking> Create(std::shared_ptr<ARSession> arSession, const SharedARSettings& settings);

  SessionNotification& networkingInitialized() { return _initialized; }
  // Sessions not disposed, in creation order.
  const std::vector<std::shared_ptr<SharedARNetworking>>& sessions() const { return _sessions; }
  // The thresholds new sessions get; scenarios and tests change them before Create.
  SharedARSettings& defaultSettings() { return _defaults; }

  engine::Application& app() const { return _app; }

 private:
  friend class SharedARNetworking;
  std::shared_ptr<SharedARNetworking> Make(std::shared_ptr<ARSession> arSession, bool owns,
                                           const SharedARSettings& settings);
  void Forget(SharedARNetworking& session);

  engine::Application& _app;
  SharedARSettings _defaults;
  std::vector<std::shared_ptr<SharedARNetworking>> _sessions;
  SessionNotification _initialized;
};

}  // namespace arplatform

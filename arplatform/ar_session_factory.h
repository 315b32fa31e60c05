// ARSessionFactory: the AR platform's session entry point of one Application (a service:
// app.Service<ARSessionFactory>()). It makes sessions, raises the global notifications, and
// drives the device and every session once per frame in the platform-event step.
//
// Global notifications:
//   sessionCreated      raised inside Create(); a new subscriber is told at once of every
//                       session that exists (not disposed).
//   sessionInitialized  raised at the first platform-event step after Create(); a new
//                       subscriber is told at once of every initialized session that exists.
// The factory keeps its sessions alive until they are disposed; whoever created one disposes it
// when done with it.
//
//   auto session = app.Service<ARSessionFactory>().Create();
//   session->Run({.planeDetection = PlaneDetection::Horizontal});
#pragma once

#include <memory>
#include <vector>

#include "arplatform/ar_session.h"
#include "arplatform/notification.h"
#include "engine/scene/application.h"

namespace arplatform {

class ARSessionFactory : public engine::ApplicationService {
 public:
  using SessionNotification = Notification<const std::shared_ptr<ARSession>&>;

  explicit ARSessionFactory(engine::Application& app);
  ~ARSessionFactory() override;

  // Before scene services that read frames in their own platform-event hooks.
  int order() const override { return -100; }
  void OnPumpEvents() override;

  // A new session with a new stage identifier (or the given one).
  std::shared_ptr<ARSession> Create();
  std::shared_ptr<ARSession> Create(const engine::Guid& stageIdentifier);

  SessionNotification& sessionCreated() { return _created; }
  SessionNotification& sessionInitialized() { return _initialized; }
  // Sessions not disposed, in creation order.
  const std::vector<std::shared_ptr<ARSession>>& sessions() const { return _sessions; }
  // The most recently initialized session that is not disposed, or null.
  std::shared_ptr<ARSession> latestSession() const;

  engine::Application& app() const { return _app; }

 private:
  engine::Application& _app;
  std::vector<std::shared_ptr<ARSession>> _sessions;
  std::vector<std::weak_ptr<ARSession>> _uninitialized;
  std::vector<std::weak_ptr<ARSession>> _initializedList;
  std::vector<engine::Subscription> _disposals;
  std::vector<std::shared_ptr<ARSession>> _released;  // disposed during this frame
  SessionNotification _created;
  SessionNotification _initialized;
};

}  // namespace arplatform

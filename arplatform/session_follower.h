// SessionFollower: what the platform's managers share: follow the latest initialized session of
// an Application (told at once of one that exists), hear its frames, and let go of it when it is
// deinitialized or the follower stops. Subscriptions end with the follower. Internal to the
// platform's components, which hold it as an engine::Transient (a copy follows nothing).
#pragma once

#include <functional>
#include <memory>

#include "arplatform/ar_session_factory.h"

namespace arplatform {

class SessionFollower {
 public:
  // Called when the followed session changes: the old one (may be null) and the new (may be null).
  std::function<void(ARSession* previous, ARSession* next)> onSessionChanged;
  std::function<void(ARSession&, const ARFrame&)> onFrame;

  SessionFollower() = default;
  SessionFollower(const SessionFollower&) = delete;
  SessionFollower& operator=(const SessionFollower&) = delete;
  ~SessionFollower() {
    onSessionChanged = nullptr;
    onFrame = nullptr;
    Stop();
  }

  void Start(engine::Application& app);
  void Stop();
  ARSession* session() const { return _session.lock().get(); }

 private:
  void Follow(const std::shared_ptr<ARSession>& session);

  std::weak_ptr<ARSession> _session;
  engine::Subscription _initialized, _frames, _deinitialized;
};

}  // namespace arplatform

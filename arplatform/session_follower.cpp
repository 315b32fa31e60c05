/*
 * Moves frame and deinitialization subscriptions from one session to the next, with Follow as the
 * single place where the followed session changes.
 */
#include "arplatform/session_follower.h"

namespace arplatform {

void SessionFollower::Start(engine::Application& app) {
  if (_initialized.Active()) return;
  _initialized = app.Service<ARSessionFactory>().sessionInitialized().Subscribe(
      [this](const std::shared_ptr<ARSession>& s) { Follow(s); });
}

void SessionFollower::Stop() {
  _initialized.Reset();
  Follow(nullptr);
}

void SessionFollower::Follow(const std::shared_ptr<ARSession>& next) {
  // Holding `previous` keeps the old session alive until onSessionChanged has seen it.
  auto previous = _session.lock();
  if (previous == next) return;
  _frames.Reset();
  _deinitialized.Reset();
  _session = next;
  if (next) {
    _frames = next->frameUpdated().Subscribe([this](const ARFrame& frame) {
      // Does nothing once the session is gone or when no onFrame is set.
      if (auto s = _session.lock(); s && onFrame) onFrame(*s, frame);
    });
    _deinitialized = next->deinitialized().Subscribe([this](ARSession&) { Follow(nullptr); });
  }
  if (onSessionChanged) onSessionChanged(previous.get(), next.get());
}

}  // namespace arplatform

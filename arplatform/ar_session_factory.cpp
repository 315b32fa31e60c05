#include "arplatform/ar_session_factory.h"

#include <algorithm>

#include "arplatform/sim/simulated_device.h"

namespace arplatform {

ARSessionFactory::ARSessionFactory(engine::Application& app)
    : _app(app),
      _created([this](const SessionNotification::Handler& h) {
        auto sessions = _sessions;  // a handler may create or dispose sessions
        for (const auto& s : sessions)
          if (s->state() != ARSessionState::Disposed) h(s);
      }),
      _initialized([this](const SessionNotification::Handler& h) {
        auto initialized = _initializedList;
        for (const auto& weak : initialized)
          if (auto s = weak.lock(); s && s->state() != ARSessionState::Disposed) h(s);
      }) {}

ARSessionFactory::~ARSessionFactory() {
  // The Application is going away (its scenes already are): sessions still held elsewhere end
  // quietly and never reach the device again.
  for (auto& s : _sessions) s->Detach();
  for (auto& s : _released) s->Detach();
}

std::shared_ptr<ARSession> ARSessionFactory::Create() {
  auto& device = _app.Service<sim::SimulatedDevice>();
  return Create(engine::Guid::NewGuid(device.identifierSource()));
}

std::shared_ptr<ARSession> ARSessionFactory::Create(const engine::Guid& stageIdentifier) {
  auto session = std::make_shared<ARSession>(_app.Service<sim::SimulatedDevice>(), stageIdentifier);
  _sessions.push_back(session);
  // Out of the list as soon as it is disposed, but alive until the next step: other handlers of
  // the same notification still get to it.
  _disposals.push_back(session->deinitialized().Subscribe([this](ARSession& s) {
    auto it = std::find_if(_sessions.begin(), _sessions.end(), [&](const auto& held) { return held.get() == &s; });
    if (it == _sessions.end()) return;
    _released.push_back(std::move(*it));
    _sessions.erase(it);
  }));
  _uninitialized.push_back(session);
  _created.Invoke(session);
  return session;
}

std::shared_ptr<ARSession> ARSessionFactory::latestSession() const {
  for (auto it = _initializedList.rbegin(); it != _initializedList.rend(); ++it)
    if (auto s = it->lock(); s && s->state() != ARSessionState::Disposed) return s;
  return nullptr;
}

void ARSessionFactory::OnPumpEvents() {
  _released.clear();
  std::erase_if(_disposals, [](const engine::Subscription& s) { return !s.Active(); });
  std::erase_if(_initializedList, [](const auto& w) { return w.expired(); });

  auto pending = std::move(_uninitialized);
  _uninitialized.clear();
  for (auto& weak : pending) {
    auto s = weak.lock();
    if (!s || s->state() == ARSessionState::Disposed) continue;
    _initializedList.push_back(s);
    _app.Guard("AR session initialized", [&] { _initialized.Invoke(s); });
  }

  if (_sessions.empty()) return;
  auto& device = _app.Service<sim::SimulatedDevice>();
  const double now = _app.time().time();
  auto sessions = _sessions;  // handlers may create or dispose sessions
  bool capture = std::any_of(sessions.begin(), sessions.end(), [&](const auto& s) { return s->NeedsCapture(now); });
  std::shared_ptr<const sim::SensorImage> image;
  if (capture) {
    _app.Guard("AR sensor capture", [&] { image = device.Capture(); });
  }
  for (auto& s : sessions) _app.Guard("AR session step", [&] { s->Step(image, now); });
}

}  // namespace arplatform

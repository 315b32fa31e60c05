/*
 * Routes the public Create overloads into Make, which joins an AR session, new or the caller's,
 * with a fresh networking session, wires the events, lists the result and then announces it. The
 * list is what late subscribers are replayed from, and an entry stays until Forget removes it.
 */
#include "arplatform/sharedar/shared_ar_networking_factory.h"

#include <algorithm>

#include "arplatform/ar_session_factory.h"
#include "arplatform/net/device_networking.h"

namespace arplatform {

SharedARNetworkingFactory::SharedARNetworkingFactory(engine::Application& app)
    : _app(app), _initialized([this](const SessionNotification::Handler& handler) {
        // A copy: a handler may create or dispose sessions while it is told of them.
        auto sessions = _sessions;
        // Checked at each step, because an earlier handler may have disposed a session that is
        // still in the copy.
        for (const auto& s : sessions)
          if (!s->IsDisposed()) handler(s);
      }) {}

SharedARNetworkingFactory::~SharedARNetworkingFactory() = default;

std::shared_ptr<SharedARNetworking> SharedARNetworkingFactory::Create() { return Create(_defaults); }

std::shared_ptr<SharedARNetworking> SharedARNetworkingFactory::Create(const SharedARSettings& settings) {
  return Make(_app.Service<ARSessionFactory>().Create(), true, settings);
}

std::shared_ptr<SharedARNetworking> SharedARNetworkingFactory::Create(std::shared_ptr<ARSession> arSession) {
  return Create(std::move(arSession), _defaults);
}

std::shared_ptr<SharedARNetworking> SharedARNetworkingFactory::Create(std::shared_ptr<ARSession> arSession,
                                                                      const SharedARSettings& settings) {
  // A null session falls back to the overload that makes its own, so the result then owns it.
  if (!arSession) return Create(settings);
  return Make(std::move(arSession), false, settings);
}

std::shared_ptr<SharedARNetworking> SharedARNetworkingFactory::Make(std::shared_ptr<ARSession> arSession, bool owns,
                                                                    const SharedARSettings& settings) {
  auto networking = _app.Service<net::DeviceNetworking>().service().Create();
  std::shared_ptr<SharedARNetworking> session(
      new SharedARNetworking(*this, std::move(arSession), owns, std::move(networking), settings, _app.log()));
  // Kept out of the constructor, where shared_from_this cannot work yet.
  session->Subscribe();
  // Listed before the notification, so a handler already finds it in sessions().
  _sessions.push_back(session);
  _initialized.Invoke(session);
  return session;
}

// Matches by address; an unlisted session changes nothing.
void SharedARNetworkingFactory::Forget(SharedARNetworking& session) {
  std::erase_if(_sessions, [&](const auto& s) { return s.get() == &session; });
}

}  // namespace arplatform

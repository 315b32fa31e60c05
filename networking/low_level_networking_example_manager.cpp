/*
 * Follows the session most recently announced by the device's networking service. Each
 * announcement replaces the previous session's handlers, and deinitialisation drops the handlers
 * together with the weak reference, which never keeps the session alive.
 */
#include "networking/low_level_networking_example_manager.h"

#include "networking/device_networking.h"

using namespace arplatform::net;

namespace Korvel::TORVExamples {

void LowLevelNetworkingExampleManager::Awake() {
  _createdSub = app().Service<DeviceNetworking>().service().SubscribeNetworkingCreated(
      [this](const std::shared_ptr<NetworkingSession>& s) { OnNetworkInitialized(s); });
}

void LowLevelNetworkingExampleManager::OnNetworkInitialized(const std::shared_ptr<NetworkingSession>& session) {
  _sessionSubs.Clear();
  _networking = session;
  _sessionSubs.Add(session->Connected().Subscribe([this](const ConnectedArgs&) { OnNetworkConnected(); }));
  _sessionSubs.Add(session->Deinitialized().Subscribe([this] { OnDeinitialized(); }));
}

void LowLevelNetworkingExampleManager::OnNetworkConnected() {
  app().log().Info("Connected to ARBE [" + app().Service<DeviceNetworking>().service().ArBackendVersion() + "]");
}

void LowLevelNetworkingExampleManager::OnDeinitialized() {
  _sessionSubs.Clear();
  _networking.reset();
}

void LowLevelNetworkingExampleManager::OnDestroy() {
  // Creation is unsubscribed first, so no new session can add handlers capturing this object after
  // the set is cleared.
  _createdSub.Reset();
  _sessionSubs.Clear();
  _networking.reset();
}

}  // namespace Korvel::TORVExamples

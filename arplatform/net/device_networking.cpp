/*
 * Picks a hub or a relay as the backend of a device's networking service, builds the service on
 * first demand and pumps it in the events step. Choosing one backend clears the other, and both
 * setters throw once the service exists, so the recorded choice always matches what the service
 * was built with.
 */
#include "arplatform/net/device_networking.h"

#include <stdexcept>

namespace arplatform::net {

void DeviceNetworking::UseHub(std::shared_ptr<NetworkHub> hub) {
  if (_service) throw std::logic_error("the networking backend is chosen before the first session");
  _hub = std::move(hub);
  _relay.reset();
}

void DeviceNetworking::UseRelay(const RelayClientOptions& relay) {
  if (_service) throw std::logic_error("the networking backend is chosen before the first session");
  _relay = std::make_unique<RelayClientOptions>(relay);
  _hub.reset();
}

void DeviceNetworking::UseSameBackendAs(DeviceNetworking& other) {
  if (other._relay) {
    UseRelay(*other._relay);
    return;
  }
  // With no backend chosen yet, service() makes the hub as a side effect. That also starts the
  // other device's service, so its backend can no longer be changed.
  if (!other._hub) other.service();
  UseHub(other._hub);
}

NetworkingService& DeviceNetworking::service() {
  if (!_service) {
    if (_relay) {
      _service = std::make_unique<NetworkingService>(*_relay, &_app.log());
    } else {
      if (!_hub) _hub = NetworkHub::Create();
      _service = std::make_unique<NetworkingService>(_hub, &_app.log());
    }
  }
  return *_service;
}

bool DeviceNetworking::HostsASession() const {
  if (!_service) return false;
  for (const auto& session : _service->Sessions())
    if (session->IsHost()) return true;
  return false;
}

bool DeviceNetworking::ConnectingToRelay() const {
  if (!_service || !_relay) return false;
  for (const auto& session : _service->Sessions())
    if (session->state() == NetworkingSession::State::Joining) return true;
  return false;
}

void DeviceNetworking::OnPumpEvents() {
  if (_service) _service->Pump();
}

}  // namespace arplatform::net

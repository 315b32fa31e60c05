// The persistent key-value sample's manager: every new touch while connected stores a random
// colour under "Color" in the session's store; the local swatch shows what this device stored,
// the server swatch what the store reports back.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "arplatform/net/networking_session.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

class PersistentKeyValueExampleManager : public engine::Behaviour<PersistentKeyValueExampleManager> {
 public:
  engine::Ref<engine::Image> _localBlob;
  engine::Ref<engine::Image> _serverBlob;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  void OnNetworkingInitialized(const std::shared_ptr<arplatform::net::NetworkingSession>& session);
  void OnConnect();
  void OnDisconnect();
  void OnConnectionFailed(uint32_t errorCode);
  void OnKeyValueUpdated(const std::string& key, std::span<const uint8_t> value);

  // The 16-byte value: r, g, b, a as big-endian IEEE 754 single-precision floats.
  static void WriteColor(std::vector<uint8_t>& stream, engine::Color color);
  // Throws std::out_of_range ("end of data") when fewer than 16 bytes are given.
  static engine::Color ReadColor(std::span<const uint8_t> value);

 private:
  engine::Transient<std::shared_ptr<arplatform::net::NetworkingSession>> _networking;
  engine::Transient<std::vector<uint8_t>> _stream;
  engine::Transient<engine::Subscription> _createdSub;
  engine::SubscriptionSet _sessionSubs;
};

}  // namespace Korvel::TORVExamples

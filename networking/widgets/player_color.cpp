/*
 * Paints an image white or in a colour worked out from the own peer's identifier. Start subscribes
 * to session creation, and the first session reported is followed until it is deinitialized, after
 * which a later one can be taken. Connecting sets the derived colour, and disconnecting restores
 * white but keeps the session.
 */
#include "networking/widgets/player_color.h"

#include "networking/device_networking.h"
#include "networking/widgets/subtractive_random.h"

using namespace engine;
using namespace arplatform::net;

namespace Korvel::TORVExamples::Helpers {

void PlayerColor::Color(engine::Color value) {
  _color = value;
  if (auto* image = ColorIndicator.get()) image->color = value;
}

// Folds the 16 bytes into one seed by XOR of four little-endian words. With 1 as the first word, 3
// as the second and zeros after them, the seed is 1 ^ 3 = 2.
engine::Color PlayerColor::ColorFromGuid(const Guid& identifier) {
  auto bytes = identifier.ToByteArray();
  uint32_t seed = 0;
  for (int w = 0; w < 4; ++w) {
    uint32_t word = uint32_t(bytes[w * 4]) | (uint32_t(bytes[w * 4 + 1]) << 8) | (uint32_t(bytes[w * 4 + 2]) << 16) |
                    (uint32_t(bytes[w * 4 + 3]) << 24);
    seed ^= word;
  }
  // Seeds from 2^31 up turn negative here, and the generator uses the magnitude, so 5 and -5 give
  // the same colour.
  SubtractiveRandom random(static_cast<int32_t>(seed));
  // Each draw advances the generator, so the order red, green, blue is part of the result.
  float r = static_cast<float>(random.NextDouble());
  float g = static_cast<float>(random.NextDouble());
  float b = static_cast<float>(random.NextDouble());
  return {r, g, b, 1.0f};
}

void PlayerColor::Start() {
  if (_following) return;
  _createdSub = app().Service<DeviceNetworking>().service().SubscribeNetworkingCreated(
      [this](const std::shared_ptr<NetworkingSession>& s) { OnNetworkInitialized(s); });
}

void PlayerColor::OnDestroy() {
  _createdSub.Reset();
  StopListeningToNetworking();
}

void PlayerColor::OnNetworkInitialized(const std::shared_ptr<NetworkingSession>& session) {
  if (!_following) ListenToNetworking(session);
}

void PlayerColor::ListenToNetworking(const std::shared_ptr<NetworkingSession>& session) {
  StopListeningToNetworking();
  _networking = session;
  _following = true;
  _sessionSubs.Add(session->Connected().Subscribe([this](const ConnectedArgs& a) { OnConnected(a); }));
  _sessionSubs.Add(session->Disconnected().Subscribe([this] { OnDisconnected(); }));
  _sessionSubs.Add(session->Deinitialized().Subscribe([this] { OnDeinitialized(); }));
}

void PlayerColor::StopListeningToNetworking() {
  // Runs even when no session is followed, so a stop always leaves the swatch white.
  Color(ColorDefault);
  if (_following) {
    _sessionSubs.Clear();
    _networking.reset();
    _following = false;
  }
}

void PlayerColor::OnConnected(const ConnectedArgs& args) { Color(ColorFromGuid(args.self.Identifier)); }
void PlayerColor::OnDisconnected() { Color(ColorDefault); }
void PlayerColor::OnDeinitialized() { StopListeningToNetworking(); }

}  // namespace Korvel::TORVExamples::Helpers

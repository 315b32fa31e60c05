/*
 * Stores a random colour in the session's persistent key-value store on each new touch and shows
 * the colour the store reports back. Update paints the local blob and sends the bytes; the server
 * blob changes only in OnKeyValueUpdated, so the two can differ until the update arrives.
 * WriteColor and ReadColor must agree on the byte layout.
 */
#include "networking/persistent_key_value_example_manager.h"

#include <bit>
#include <stdexcept>

#include "engine/core/format.h"
#include "networking/device_networking.h"

using namespace engine;
using namespace arplatform::net;

namespace Korvel::TORVExamples {

void PersistentKeyValueExampleManager::Awake() {
  // A colour takes 16 bytes and Update clears the buffer before writing, so the buffer never has
  // to grow.
  _stream.reserve(100);
  _createdSub = app().Service<DeviceNetworking>().service().SubscribeNetworkingCreated(
      [this](const std::shared_ptr<NetworkingSession>& s) { OnNetworkingInitialized(s); });
}

void PersistentKeyValueExampleManager::OnNetworkingInitialized(const std::shared_ptr<NetworkingSession>& session) {
  // Drops the previous session's handlers, so only the newest session drives the blobs.
  _sessionSubs.Clear();
  _networking = session;
  _sessionSubs.Add(session->Connected().Subscribe([this](const ConnectedArgs&) { OnConnect(); }));
  _sessionSubs.Add(session->Disconnected().Subscribe([this] { OnDisconnect(); }));
  _sessionSubs.Add(session->ConnectionFailed().Subscribe([this](uint32_t code) { OnConnectionFailed(code); }));
  _sessionSubs.Add(session->PersistentKeyValueUpdated().Subscribe(
      [this](const KeyValueUpdatedArgs& a) { OnKeyValueUpdated(a.key, a.value); }));
}

void PersistentKeyValueExampleManager::OnConnect() {
  if (auto* blob = _localBlob.get()) blob->gameObject().SetActive(true);
}

void PersistentKeyValueExampleManager::OnDisconnect() {
  if (auto* blob = _localBlob.get()) blob->gameObject().SetActive(false);
  if (auto* blob = _serverBlob.get()) blob->gameObject().SetActive(false);
}

void PersistentKeyValueExampleManager::OnConnectionFailed(uint32_t errorCode) {
  app().log().Info("Connection failed (err code = " + std::to_string(errorCode) + ")");
}

void PersistentKeyValueExampleManager::Update() {
  if (!_networking || !_networking->IsConnected() || app().input().touchCount() <= 0) return;
  // Only the frame in which the touch begins passes, so holding a finger down stores one colour
  // rather than one per frame.
  if (app().input().GetTouch(0).phase != TouchPhase::Began) return;
  Random& random = app().random();
  float h = random.Range(0.0f, 1.0f), s = random.Range(0.0f, 1.0f), v = random.Range(0.0f, 1.0f);
  engine::Color color = engine::Color::HSVToRGB(h, s, v);
  if (auto* blob = _localBlob.get()) blob->color = color;
  _stream.clear();
  WriteColor(_stream, color);
  app().log().Info("Inserting to persistent store <Color: " + fmtx::ToString(color) + ">");
  _networking->StorePersistentKeyValue("Color", _stream);
}

void PersistentKeyValueExampleManager::OnKeyValueUpdated(const std::string& key, std::span<const uint8_t> value) {
  Image* blob = _serverBlob.get();
  if (blob == nullptr) return;
  if (key != "Color") throw std::invalid_argument("Received an update for a key other than Color");
  blob->gameObject().SetActive(true);
  blob->color = ReadColor(value);
}

void PersistentKeyValueExampleManager::OnDestroy() {
  // Handlers go before the session is left, so events raised by leaving cannot reach this object
  // while it is being destroyed.
  _createdSub.Reset();
  _sessionSubs.Clear();
  if (_networking) {
    _networking->Leave();
    _networking->Release();
    _networking.reset();
  }
}

void PersistentKeyValueExampleManager::WriteColor(std::vector<uint8_t>& stream, engine::Color color) {
  for (float f : {color.r, color.g, color.b, color.a}) {
    uint32_t bits = std::bit_cast<uint32_t>(f);
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<uint8_t>(bits >> shift));
  }
}

engine::Color PersistentKeyValueExampleManager::ReadColor(std::span<const uint8_t> value) {
  // Checked before any indexing, since a span's operator[] need not check bounds. Bytes after the
  // first 16 are ignored.
  if (value.size() < 16) throw std::out_of_range("end of data: a colour needs 16 bytes, got " + std::to_string(value.size()));
  float c[4];
  for (int i = 0; i < 4; ++i) {
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits = (bits << 8) | value[static_cast<size_t>(i * 4 + k)];
    c[i] = std::bit_cast<float>(bits);
  }
  return {c[0], c[1], c[2], c[3]};
}

}  // namespace Korvel::TORVExamples

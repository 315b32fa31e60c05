/*
 * Hosts a shared AR session and turns its identifier into a code that another phone can scan.
 * CreateSession starts the AR session and the networking; the first plane and the connection then
 * arrive in either order, and whichever handler finds the other condition met calls SetUpBarcode.
 * From then on, on a phone with a gyroscope, each update tick shows or hides the code by the
 * phone's tilt, until Reset drops the subscriptions.
 */
#include "sharedspace/markersync/marker_mapping_manager.h"

#include <cmath>

#include "arplatform/markers/basic_metadata_serializer.h"
#include "arplatform/markers/marker_colocalization.h"
#include "arplatform/phones/phone_service.h"
#include "engine/core/guid.h"
#include "engine/scene/application.h"
#include "sharedspace/markersync/marker_sync_session_manager.h"

namespace Korvel::TORVExamples::MarkerSync {

using arplatform::MarkerMetadata;

MarkerMappingManager::MarkerMappingManager(MarkerSyncSessionManager& manager) : _manager(manager) {
  auto& gyro = _manager.app().input().gyro();
  if (gyro.present) {
    gyro.enabled = true;
    gyro.updateInterval = 0.0167f;
  }
}

void MarkerMappingManager::CreateSession() {
  if (_manager.ARSession()) return;
  _manager.InitializeARSession();
  _manager.InitializeARNetworking();
  _barcodeSetUpInSession = false;
  _hosting = true;
  // Subscribed before the session runs so that the first plane cannot be missed.
  _planeHandler = _manager.ARSession()->anchorsAdded().Subscribe([this](const auto& anchors) { OnAnchorsAdded(anchors); });
  _manager.RunARSession();
  auto networking = _manager.ARNetworking()->networking();
  _connectHandler = networking->Connected().Subscribe([this](const auto& args) { OnConnected(args); });
  _sessionIdentifier = engine::Guid::NewGuid(_manager.app().random()).ToString();
  _manager.app().log().Info("SessionIdentifier: " + _sessionIdentifier);
  networking->Join(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(_sessionIdentifier.data()),
                                            _sessionIdentifier.size()),
                   {}, 0);
}

void MarkerMappingManager::OnAnchorsAdded(const arplatform::ARSession::AnchorList& anchors) {
  for (const auto& anchor : anchors) {
    if (anchor->anchorType() != arplatform::AnchorType::Plane) continue;
    _foundPlane = true;
    _planeHandler.Reset();
    // The plane may come before networking exists or has connected; the flag set above then lets
    // OnConnected finish the set-up.
    const auto& shared = _manager.ARNetworking();
    if (shared && shared->networking() && shared->networking()->IsConnected()) SetUpBarcode();
  }
}

void MarkerMappingManager::OnConnected(const arplatform::net::ConnectedArgs&) {
  _connectHandler.Reset();
  if (_foundPlane) SetUpBarcode();
}

void MarkerMappingManager::SetUpBarcode() {
  // Once per hosted session: every plane of a batch and a stale plane flag after a reset would
  // otherwise each set the code up again.
  if (_barcodeSetUpInSession) return;
  auto* display = _manager.BarcodeDisplay();
  if (display == nullptr) return;
  const std::string message = "Hello world.";
  const MarkerMetadata record{.sessionIdentifier = _sessionIdentifier, .source = arplatform::MarkerSource::Device,
                              .data = {message.begin(), message.end()}};
  const auto text = display->GenerateBarcode(record);
  if (!text) return;
  // Set only once a code exists, so the returns above leave it clear and another call can still
  // try.
  _barcodeSetUpInSession = true;
  _generatedBarcode = true;
  // Reads the generated text back, so the log shows what a scanner would decode; if decoding
  // fails, the data part stays empty.
  MarkerMetadata decoded;
  std::string error;
  const bool ok = arplatform::DecodeMarkerText(*text, decoded, error);
  _manager.app().log().Info("Generated barcode with embedded data: " + (ok ? decoded.ToString() : std::string()));

  const auto geometry = _manager.app().Service<arplatform::sim::PhoneService>().geometry();
  // The detection points are converted from pixels to metres, with z = 0 because they all lie in
  // the plane of the screen.
  std::vector<engine::Vector3> points;
  for (const auto& p : display->detectionPoints()) {
    const engine::Vector2 m = geometry.PixelToScreenMetres(p);
    points.push_back({m.x, m.y, 0.0f});
  }
  _manager.app().Service<arplatform::MarkerColocalization>().InitializeForMarkerScanning(_manager.ARNetworking(), points);
  if (_manager.app().input().gyro().present && !_tiltCheck.Active())
    _tiltCheck = _manager.UpdateTick.Subscribe([this] { ToggleBarcodeDisplay(); });
}

engine::Quaternion MarkerMappingManager::ReadGyroscopeRotation(const engine::Quaternion& attitude) {
  // Quaternion products depend on order, so the factors cannot be swapped.
  return _first * attitude * _mask;
}

bool MarkerMappingManager::IsInTiltBand(float pitchDegrees) {
  constexpr float kRounding = 1e-3f;
  return pitchDegrees >= 75.0f - kRounding && pitchDegrees <= 90.0f + kRounding;
}

void MarkerMappingManager::ToggleBarcodeDisplay() {
  if (!_generatedBarcode) return;
  auto* display = _manager.BarcodeDisplay();
  if (display == nullptr) return;
  const engine::Quaternion rotation = ReadGyroscopeRotation(_manager.app().input().gyro().attitude);
  // fmod keeps the sign of its input, so negative angles are shifted up: -280 becomes 80 and shows
  // the code, while -10 becomes 350 and hides it.
  float pitch = std::fmod(rotation.eulerAngles().x, 360.0f);
  if (pitch < 0) pitch += 360.0f;
  if (IsInTiltBand(pitch))
    display->Show();
  else
    display->Hide();
}

void MarkerMappingManager::Reset() {
  _hosting = false;
  if (auto* display = _manager.BarcodeDisplay()) display->Hide();
  if (_manager.ARSession()) _planeHandler.Reset();
  _connectHandler.Reset();
  // _generatedBarcode stays set, so a tick still subscribed could show the code again after the
  // Hide above.
  _tiltCheck.Reset();
}

}  // namespace Korvel::TORVExamples::MarkerSync

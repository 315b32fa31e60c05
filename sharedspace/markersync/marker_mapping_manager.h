// MarkerMappingManager: the host role of the marker-sync scene. It hosts a shared-AR session
// under a fresh GUID and sets up the code once both a horizontal plane has been found and the
// networking is connected (whichever comes later). With a gyroscope, the code is shown only while
// the phone's pitch (read through ReadGyroscopeRotation) lies in the tilt band, 75° to 90°.
#pragma once

#include <string>

#include "arplatform/ar_session.h"
#include "arplatform/net/networking_events.h"
#include "engine/core/event.h"
#include "engine/core/quaternion.h"

namespace Korvel::TORVExamples::MarkerSync {

class MarkerSyncSessionManager;

class MarkerMappingManager {
 public:
  explicit MarkerMappingManager(MarkerSyncSessionManager& manager);

  void CreateSession();
  void Reset();

  // `_first` × attitude × `_mask`: the gyroscope's attitude turned into the engine's axes.
  static engine::Quaternion ReadGyroscopeRotation(const engine::Quaternion& attitude);
  // 75 ≤ pitch ≤ 90 with both bounds included; a phone lying flat reads exactly 90, so the
  // bounds take a thousandth of a degree of rounding.
  static bool IsInTiltBand(float pitchDegrees);
  void ToggleBarcodeDisplay();

  const std::string& sessionIdentifier() const { return _sessionIdentifier; }
  bool foundPlane() const { return _foundPlane; }
  bool generatedBarcode() const { return _generatedBarcode; }
  // Whether this phone hosts the session it holds (from create until reset), and whether that
  // session's code has been set up.
  bool hosting() const { return _hosting; }
  bool barcodeSetUp() const { return _barcodeSetUpInSession; }

 private:
  void OnAnchorsAdded(const arplatform::ARSession::AnchorList& anchors);
  void OnConnected(const arplatform::net::ConnectedArgs& args);
  void SetUpBarcode();

  static constexpr engine::Quaternion _first{0.5f, 0.5f, -0.5f, 0.5f};
  static constexpr engine::Quaternion _mask{0.0f, 0.0f, 1.0f, 0.0f};

  MarkerSyncSessionManager& _manager;
  std::string _sessionIdentifier;
  bool _foundPlane = false;
  bool _generatedBarcode = false;
  bool _barcodeSetUpInSession = false;  // set-up runs once per hosted session
  bool _hosting = false;
  engine::Subscription _planeHandler;
  engine::Subscription _connectHandler;
  engine::Subscription _tiltCheck;
};

}  // namespace Korvel::TORVExamples::MarkerSync

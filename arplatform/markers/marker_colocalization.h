// MarkerColocalization: shared-AR co-location by a code on the host's screen (a service of each
// device: app.Service<MarkerColocalization>()).
//
// Host: InitializeForMarkerScanning takes the code's detection points as positions on the
// screen (metres from the screen's centre, x right, y up; PhoneGeometry::PixelToScreenMetres),
// readies the shared-AR session for marker scanning and tells every peer, now and when it joins,
// where the code is in the host camera's frame (MarkerGeometry, platform traffic).
//
// Scanner: ScanForMarker looks for codes in the camera picture every few frames (the frame
// scanner) and decodes each with the metadata deserializer. With ScanToJoin it joins the
// networking session named in the first record that decodes; with ScanToSync it then measures
// the code's pose in its camera, pairs it with the host's camera pose in the shared space and the
// code's place on the host's phone, and after five measurements moves its session origin to their
// mean (SharedARNetworking::StartColocalization). The result callback gets the first record.
//
// Bad codes are logged once per text and skipped: another payload, text that is not Base64 or
// not a record. A record naming a session nobody hosts is left again at once ("no device hosts")
// and retried only after `retrySeconds`.
//
//   auto& markers = app.Service<MarkerColocalization>();
//   markers.ScanForMarker(shared, MarkerScanOptions::ScanToJoin | MarkerScanOptions::ScanToSync,
//                         [](const MarkerMetadata& m) { log(m.ToString()); });
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "arplatform/markers/marker_frame_scanner.h"
#include "arplatform/markers/marker_geometry.h"
#include "arplatform/markers/marker_metadata.h"
#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/core/event.h"
#include "engine/scene/application.h"

namespace arplatform {

enum class MarkerScanOptions : uint32_t { None = 0, ScanToJoin = 1, ScanToSync = 2 };
constexpr MarkerScanOptions operator|(MarkerScanOptions a, MarkerScanOptions b) {
  return static_cast<MarkerScanOptions>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasOption(MarkerScanOptions set, MarkerScanOptions option) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(option)) != 0;
}

// Decodes a code's text into a record, or false with the reason.
using MetadataDeserializer = std::function<bool(std::string_view text, MarkerMetadata& record, std::string& error)>;
MetadataDeserializer DefaultMetadataDeserializer();

class MarkerColocalization : public engine::ApplicationService {
 public:
  explicit MarkerColocalization(engine::Application& app) : _app(app) {}

  // After the networking and AR events of the frame.
  int order() const override { return 400; }
  void OnPumpEvents() override;

  void InitializeForMarkerScanning(const std::shared_ptr<SharedARNetworking>& networking,
                                   std::span<const engine::Vector3> detectionPointsMetres);
  void ScanForMarker(const std::shared_ptr<SharedARNetworking>& networking, MarkerScanOptions options,
                     std::function<void(const MarkerMetadata&)> gotResult,
                     std::shared_ptr<MarkerFrameScanner> scanner = nullptr, MetadataDeserializer deserializer = nullptr);
  // Stops every scan of `networking` (a disposed one stops by itself).
  void StopScanning(const SharedARNetworking& networking);

  bool IsScanning() const { return !_scans.empty(); }
  // Measurements averaged into one alignment.
  int measurementsPerAlignment = 5;
  float retrySeconds = 5.0f;

 private:
  struct Host {
    std::weak_ptr<SharedARNetworking> networking;
    std::vector<uint8_t> geometry;
    engine::SubscriptionSet subscriptions;
  };
  struct Scan {
    std::weak_ptr<SharedARNetworking> networking;
    MarkerScanOptions options = MarkerScanOptions::None;
    std::function<void(const MarkerMetadata&)> gotResult;
    std::shared_ptr<MarkerFrameScanner> scanner;
    MetadataDeserializer deserializer;
    bool reported = false;
    std::optional<std::string> joined;  // the identifier joined
    std::optional<MarkerMetadata> gotResultPending;  // reported once connected as a client
    std::optional<MarkerGeometry> hostGeometry;
    std::vector<engine::Matrix4x4> measurements;
    bool synced = false;
    std::set<std::string> refused;        // texts already logged as bad
    std::string abandoned;                // an identifier nobody hosts
    double abandonedAt = -1e9;
    engine::SubscriptionSet subscriptions;
  };

  void Step(Scan& scan, SharedARNetworking& networking);
  void Handle(Scan& scan, SharedARNetworking& networking, const QrDetection& code, const MarkerMetadata& record);
  void Measure(Scan& scan, SharedARNetworking& networking, const QrDetection& code);
  void Listen(Scan& scan, SharedARNetworking& networking);

  engine::Application& _app;
  std::vector<std::unique_ptr<Host>> _hosts;
  std::vector<std::unique_ptr<Scan>> _scans;
  std::vector<QrDetection> _found;
};

}  // namespace arplatform

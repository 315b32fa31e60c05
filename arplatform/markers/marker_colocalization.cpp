/*
 * Runs both ends of aligning two devices by a code on one device's screen. The showing device
 * stores the code's corners as bytes and sends them to its peers; the scanning device keeps a list
 * of scans that OnPumpEvents advances one step at a time. In a step, decoded codes go through
 * Handle, which reports or joins, and on to Measure, which gathers poses until there are enough
 * for one alignment. The corners reach a scan separately, through the network subscription made in
 * Listen, and Measure waits for them. Hosts and scans hold their networking object weakly and are
 * dropped once it is gone or disposed.
 */
#include "arplatform/markers/marker_colocalization.h"

#include "arplatform/markers/basic_metadata_serializer.h"
#include "arplatform/markers/code_pose.h"
#include "arplatform/net/text_util.h"
#include "arplatform/phones/phone_service.h"
#include "arplatform/sim/simulated_device.h"

namespace arplatform {

using engine::Matrix4x4;

MetadataDeserializer DefaultMetadataDeserializer() {
  return [](std::string_view text, MarkerMetadata& record, std::string& error) {
    return DecodeMarkerText(text, record, error);
  };
}

void MarkerColocalization::InitializeForMarkerScanning(const std::shared_ptr<SharedARNetworking>& networking,
                                                       std::span<const engine::Vector3> detectionPointsMetres) {
  if (!networking || networking->IsDisposed()) return;
  // Comes before the count check, so the session is readied for scanning even when the points are
  // not four and no geometry is sent.
  networking->InitializeForMarkerScanning(detectionPointsMetres);
  if (detectionPointsMetres.size() != 4) {
    _app.log().Warning("Marker colocalization: expected the code's four corners, got " +
                       std::to_string(detectionPointsMetres.size()) + " points; scanners cannot align to it");
    return;
  }
  const sim::PhoneGeometry phone = _app.Service<sim::PhoneService>().geometry();
  MarkerGeometry geometry;
  // Corner order is kept as given, and CodeToCamera reads it as top-left, top-right, bottom-right,
  // bottom-left. The z of each point is ignored, since the points lie on the screen.
  for (size_t i = 0; i < 4; ++i)
    geometry.corners[i] = phone.ScreenMetresToCamera({detectionPointsMetres[i].x, detectionPointsMetres[i].y});
  // A second call for the same networking replaces the first, so that peers do not get the old
  // corners as well as the new ones.
  std::erase_if(_hosts, [&](const auto& h) { return h->networking.lock() == networking; });
  auto host = std::make_unique<Host>();
  host->networking = networking;
  host->geometry = EncodeMarkerGeometry(geometry);
  auto net = networking->networking();
  // The callbacks below use this raw pointer. It stays valid when the entry moves into _hosts,
  // because only the unique_ptr moves, and it must not be used after the entry is erased.
  Host* h = host.get();
  auto broadcast = [h, net] { net->SendPlatformData(kMarkerGeometryTag, h->geometry, {}, net::Channel::ReliableOrdered); };
  // Covers a peer that arrives after the broadcast; it alone gets the corners, and the others are
  // not sent them again.
  host->subscriptions.Add(net->PeerAdded().Subscribe([h, net](const net::Peer& peer) {
    net->SendPlatformData(kMarkerGeometryTag, h->geometry, {&peer, 1}, net::Channel::ReliableOrdered);
  }));
  host->subscriptions.Add(net->Connected().Subscribe([broadcast](const net::ConnectedArgs&) { broadcast(); }));
  // A connection made before this call will not raise Connected for the new subscription, so the
  // first broadcast has to be sent here.
  if (net->IsConnected()) broadcast();
  _hosts.push_back(std::move(host));
}

// Only registers the scan; the first picture is taken in a later OnPumpEvents. A null scanner or
// deserializer is replaced by the default, and a repeated call adds a scan beside the earlier one.
void MarkerColocalization::ScanForMarker(const std::shared_ptr<SharedARNetworking>& networking,
                                         MarkerScanOptions options, std::function<void(const MarkerMetadata&)> gotResult,
                                         std::shared_ptr<MarkerFrameScanner> scanner, MetadataDeserializer deserializer) {
  if (!networking || networking->IsDisposed()) return;
  auto scan = std::make_unique<Scan>();
  scan->networking = networking;
  scan->options = options;
  scan->gotResult = std::move(gotResult);
  scan->scanner = scanner ? std::move(scanner) : std::make_shared<MarkerFrameScanner>();
  scan->deserializer = deserializer ? std::move(deserializer) : DefaultMetadataDeserializer();
  // Subscribes before any join can happen, since the host sends the corners as soon as a peer is
  // added and a later subscription could miss them.
  Listen(*scan, *networking);
  _scans.push_back(std::move(scan));
}

void MarkerColocalization::StopScanning(const SharedARNetworking& networking) {
  std::erase_if(_scans, [&](const auto& s) {
    auto n = s->networking.lock();
    return !n || n.get() == &networking;
  });
}

void MarkerColocalization::Listen(Scan& scan, SharedARNetworking& networking) {
  auto net = networking.networking();
  Scan* s = &scan;
  engine::Log* log = &_app.log();
  scan.subscriptions.Add(net->PlatformDataReceived().Subscribe([s, net, log](const net::PeerDataReceivedArgs& args) {
    // Only the current host's corners count, because Measure pairs them with the host's camera
    // pose. Bytes that fail to decode leave an earlier geometry in place.
    if (args.tag != kMarkerGeometryTag || args.peer != net->Host()) return;
    MarkerGeometry geometry;
    std::string error;
    if (DecodeMarkerGeometry(args.data, geometry, error))
      s->hostGeometry = geometry;
    else
      log->Warning("Marker colocalization: ignored the host's code geometry: " + error);
  }));
}

// Sweeps out entries with a dead networking object first, as Step needs a live one, then steps
// each scan, then removes the finished ones.
void MarkerColocalization::OnPumpEvents() {
  std::erase_if(_hosts, [](const auto& h) {
    auto n = h->networking.lock();
    return !n || n->IsDisposed();
  });
  std::erase_if(_scans, [](const auto& s) {
    auto n = s->networking.lock();
    return !n || n->IsDisposed();
  });
  // Goes by index because the result callback runs inside Step and may add a scan, which can move
  // the vector's storage.
  for (size_t i = 0; i < _scans.size(); ++i) {
    auto networking = _scans[i]->networking.lock();
    Step(*_scans[i], *networking);
  }
  // A scan needs its result reported and each chosen option done. With ScanToSync alone the first
  // record is reported at once, but the scan lives on until it is aligned; with None it ends after
  // the first record.
  std::erase_if(_scans, [](const auto& s) {
    const bool joinDone = !HasOption(s->options, MarkerScanOptions::ScanToJoin) || s->reported;
    const bool syncDone = !HasOption(s->options, MarkerScanOptions::ScanToSync) || s->synced;
    return s->reported && joinDone && syncDone;
  });
}

void MarkerColocalization::Step(Scan& scan, SharedARNetworking& networking) {
  auto net = networking.networking();
  if (!net) return;
  const double now = _app.time().time();
  // Checked on every pump, not just when a picture is taken. Being the host after a join means
  // that nobody else was hosting that session, so the device leaves and notes the identifier and
  // time for the retry delay in Handle.
  if (scan.joined && net->IsConnected()) {
    if (net->IsHost()) {
      _app.log().Warning("Marker scan: no device hosts the session " + net::Printable(*scan.joined) +
                         " named in the code; left it");
      net->Leave();
      scan.abandoned = *scan.joined;
      scan.abandonedAt = now;
      scan.joined.reset();
    } else if (!scan.reported && scan.gotResultPending) {
      // The state is settled and the record copied out before the callback runs, so the callback
      // finds the scan already reported.
      scan.reported = true;
      const MarkerMetadata record = *scan.gotResultPending;
      scan.gotResultPending.reset();
      if (scan.gotResult) scan.gotResult(record);
    }
  }
  // False between scan frames. _found is shared by all scans and refilled for each, so its codes
  // are used up within this call.
  if (!scan.scanner->Scan(_app, _found)) return;
  for (const QrDetection& code : _found) {
    // The same code is seen again in picture after picture; remembering the refused text keeps it
    // from being decoded and logged each time.
    if (scan.refused.contains(code.text)) continue;
    MarkerMetadata record;
    std::string error;
    if (!scan.deserializer(code.text, record, error)) {
      _app.log().Warning("Marker scan: skipped a code that is not a marker (" + error + "): " +
                         net::Printable(code.text));
      scan.refused.insert(code.text);
      continue;
    }
    Handle(scan, networking, code, record);
  }
}

// Handles one decoded record. Without ScanToJoin it reports at once and may go on to measure in
// the same call. With it, the first usable record starts the join and returns, and later sightings
// are the ones measured.
void MarkerColocalization::Handle(Scan& scan, SharedARNetworking& networking, const QrDetection& code,
                                  const MarkerMetadata& record) {
  auto net = networking.networking();
  const bool join = HasOption(scan.options, MarkerScanOptions::ScanToJoin);
  if (!join) {
    if (!scan.reported) {
      scan.reported = true;
      if (scan.gotResult) scan.gotResult(record);
    }
  } else if (!scan.joined) {
    // An identifier abandoned at 10 s is ignored until 15 s with the default retrySeconds, while a
    // code naming another session can be joined straight away.
    if (record.sessionIdentifier == scan.abandoned && _app.time().time() - scan.abandonedAt < retrySeconds) return;
    if (net->state() != net::NetworkingSession::State::Initialized) return;
    _app.log().Info("Marker scan: joining the session " + net::Printable(record.sessionIdentifier));
    net->Join(record.sessionIdentifier);
    scan.joined = record.sessionIdentifier;
    // Held back until Step sees the device connected as a client, so a session without a host
    // never reaches the callback.
    if (!scan.reported) scan.gotResultPending = record;
    return;
  }
  // When this scan joined a session, a second code in view that names another one must not be
  // measured, as the host's corners do not describe it.
  if (HasOption(scan.options, MarkerScanOptions::ScanToSync) && !scan.synced &&
      (!join || scan.joined == record.sessionIdentifier))
    Measure(scan, networking, code);
}

void MarkerColocalization::Measure(Scan& scan, SharedARNetworking& networking, const QrDetection& code) {
  auto net = networking.networking();
  auto session = networking.arSession();
  // Each of these can become true later, so the sighting is dropped silently and the next picture
  // tries again. A host has no other space to align to.
  if (!net || !session || !net->IsConnected() || net->IsHost() || !scan.hostGeometry) return;
  Matrix4x4 hostCamera;
  if (!networking.TryGetSharedSpacePose(net->Host(), hostCamera)) return;
  Matrix4x4 codeToCamera;
  float rms = 0;
  if (!EstimateCodePose(code.corners, scan.hostGeometry->side(), scan.scanner->lastImage().intrinsics, codeToCamera, rms) ||
      rms > 3.0f)
    return;
  // Read from right to left: code to camera, camera to world, world to session.
  const Matrix4x4 codeToSession = session->worldToSession() * session->device().trackedCameraToWorld() * codeToCamera;
  // A session aligned to the camera has no guaranteed vertical, so there the full measured
  // rotation has to be used.
  const bool gravityAligned = session->configuration().worldAlignment != WorldAlignment::Camera;
  scan.measurements.push_back(HostToSession(codeToSession, hostCamera, scan.hostGeometry->CodeToCamera(), gravityAligned));
  // Sightings need not be consecutive; a rejected one simply adds nothing. A setting of zero or
  // less acts as one measurement.
  if (static_cast<int>(scan.measurements.size()) < std::max(1, measurementsPerAlignment)) return;
  const Matrix4x4 alignment = MeanPose(scan.measurements);
  // Cleared even if the alignment is then refused, so another attempt starts from a fresh set.
  scan.measurements.clear();
  if (networking.StartColocalization(alignment)) {
    scan.synced = true;
    _app.log().Info("Marker scan: aligned to the host's space");
  }
}

}  // namespace arplatform

// VpsService: the positioning service's request handling, without the network: it holds maps of
// mapped places and answers the requests of docs/vps-protocol.md. The HTTP server (`torv vps`,
// VpsServer) and the service embedded in a device's process (an attempt with an empty endpoint)
// both hand it the same request bytes, so they answer alike.
//
// Thread-safe: maps are added under a lock and shared immutable; Handle may run on many threads.
//
//   VpsService service;
//   service.AddMap(std::make_shared<VpsMap>(LoadVpsMap("sofa.torvmap")));
//   auto reply = service.Handle("POST", "/v1/localize", body);   // reply.status, reply.body
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "arplatform/localization/vps_localizer.h"
#include "arplatform/localization/vps_map.h"
#include "arplatform/localization/vps_protocol.h"
#include "engine/core/task_pool.h"

namespace arplatform::sim {
class World;
}

namespace arplatform::localization {

class PlaceRetrieval;

struct VpsServiceSettings {
  LocalizerSettings localizer;
  // Every localize answer waits this long first (for trying clients' time limits).
  double answerDelaySeconds = 0.0;
  // A request for any place (kAnyPlace) is tried against the `retrievalCandidates` places most
  // like its picture (see PlaceRetrieval), best first.
  int retrievalCandidates = 2;
};

// The map identifier of a request for whichever place the picture shows; the answer names it.
inline constexpr const char* kAnyPlace = "*";

struct VpsReply {
  int status = 200;
  std::string body;  // JSON
  // One line for the service's log: the request and its outcome.
  std::string summary;
};

class VpsService {
 public:
  explicit VpsService(VpsServiceSettings settings = {}) : _settings(settings) {}

  // Adds a map, replacing one with the same identifier.
  void AddMap(std::shared_ptr<const VpsMap> map);
  std::shared_ptr<const VpsMap> FindMap(const std::string& identifier) const;
  std::vector<std::shared_ptr<const VpsMap>> Maps() const;

  // POST /v1/localize, GET /v1/maps, GET /v1/health; anything else is refused with its code.
  VpsReply Handle(std::string_view method, std::string_view path, std::string_view body) const;
  // The localization itself; throws VpsProtocolError (MapNotFound) for a map it does not hold
  // (or, for any place, when no map matches the picture at all).
  LocalizeResponse Localize(const LocalizeRequest& request) const;

 private:
  std::vector<std::shared_ptr<const VpsMap>> Candidates(const vision::ImageFeatures& features) const;
  VpsReply HandleLocalize(std::string_view body) const;

  VpsServiceSettings _settings;
  mutable std::mutex _mutex;
  std::map<std::string, std::shared_ptr<const VpsMap>> _maps;
  // Built at the first request for any place after the maps last changed.
  mutable std::shared_ptr<const PlaceRetrieval> _retrieval;
};

// Every *.torvmap file of a folder (sorted by name), or the one file named; throws VpsMapError
// naming the file, or when a folder holds none.
std::vector<std::shared_ptr<const VpsMap>> LoadVpsMaps(const std::string& folderOrFile);

// The map of one place of `world`, built on first use and kept for the process (maps are
// immutable and derived from the world alone, so every device of the process shares them).
// Null when the world names no such place. `progress` hears (views done, views planned) while
// building, whose pictures are cast on `tasks`.
std::shared_ptr<const VpsMap> MapOfPlace(const std::shared_ptr<const sim::World>& world,
                                         const std::string& identifier,
                                         const std::function<void(int, int)>& progress = {},
                                         engine::TaskPool& tasks = engine::TaskPool::Inline());

}  // namespace arplatform::localization

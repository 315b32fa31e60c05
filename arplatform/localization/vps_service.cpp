/*
 * Answers localization requests against a set of maps, and loads or builds those maps. Handle
 * routes a request by path and method; a localize body is decoded, matched against a named map or
 * the likeliest ones, and encoded again, and exceptions derived from std::exception become JSON
 * refusals. _mutex guards the map table and the retrieval index built from it. Methods copy
 * shared_ptrs out under the lock and do the heavy work after releasing it, so maps can be added
 * while requests run.
 */
#include "arplatform/localization/vps_service.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "arplatform/localization/place_retrieval.h"
#include "arplatform/localization/vps_map_builder.h"
#include "arplatform/sim/world.h"

namespace arplatform::localization {

// A map with a known identifier replaces the old one, while requests already holding the old
// pointer finish with it. The index is dropped because it was built from the previous set; the
// next any-place request rebuilds it. The map must not be null, as its identifier is read here.
void VpsService::AddMap(std::shared_ptr<const VpsMap> map) {
  std::lock_guard lock(_mutex);
  _maps[map->identifier] = std::move(map);
  _retrieval.reset();
}

std::shared_ptr<const VpsMap> VpsService::FindMap(const std::string& identifier) const {
  std::lock_guard lock(_mutex);
  auto it = _maps.find(identifier);
  return it == _maps.end() ? nullptr : it->second;
}

// Returns a copy of the pointers, so the caller can walk the list without holding the lock while
// maps are added.
std::vector<std::shared_ptr<const VpsMap>> VpsService::Maps() const {
  std::lock_guard lock(_mutex);
  std::vector<std::shared_ptr<const VpsMap>> maps;
  for (const auto& [id, map] : _maps) maps.push_back(map);
  return maps;
}

namespace {

LocalizeResponse Answer(const VpsMap& map, const LocalizeOutcome& outcome) {
  LocalizeResponse response;
  response.localized = outcome.localized;
  response.mapIdentifier = map.identifier;
  response.position = outcome.cameraToMap.GetPosition();
  response.rotation = outcome.cameraToMap.rotation();
  response.confidence = outcome.confidence;
  response.features = outcome.features;
  response.matches = outcome.matches;
  response.inliers = outcome.inliers;
  response.reason = outcome.reason;
  response.message = outcome.message;
  // The failed check and its distance are filled in for failures alone; a localized answer keeps
  // the response's defaults.
  if (!outcome.localized) {
    response.failedCheck = outcome.failedCheck;
    response.distance = outcome.distance;
  }
  return response;
}

}  // namespace

// Builds the index on first use, under the lock, so concurrent callers wait for one build instead
// of each making their own. Ranking runs outside the lock on a local shared_ptr, which keeps the
// index alive if AddMap drops it meanwhile.
std::vector<std::shared_ptr<const VpsMap>> VpsService::Candidates(const vision::ImageFeatures& features) const {
  std::shared_ptr<const PlaceRetrieval> retrieval;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_retrieval) {
      std::vector<std::shared_ptr<const VpsMap>> maps;
      // Copies the table directly because Maps() would lock _mutex a second time on this thread,
      // and std::mutex is not recursive.
      for (const auto& [id, map] : _maps) maps.push_back(map);
      _retrieval = std::make_shared<const PlaceRetrieval>(std::move(maps));
    }
    retrieval = _retrieval;
  }
  // The floor of 1 also guards the cast: a setting of -1 would otherwise turn into the largest
  // size_t.
  return retrieval->Rank(features, static_cast<size_t>(std::max(1, _settings.retrievalCandidates)));
}

LocalizeResponse VpsService::Localize(const LocalizeRequest& request) const {
  const bool anyPlace = request.mapIdentifier == kAnyPlace;
  auto map = anyPlace ? nullptr : FindMap(request.mapIdentifier);
  // Checked before any features are extracted, so an unknown map costs no image work.
  if (!anyPlace && !map)
    throw VpsProtocolError(VpsErrorCode::MapNotFound, "no map \"" + request.mapIdentifier + "\" here");
  vision::ImageFeatures computed;
  // Points at the request's own features or at `computed`, which is filled just below; the picture
  // is read only when the request brought no features.
  const vision::ImageFeatures* features = request.features ? &*request.features : &computed;
  if (!request.features)
    computed = vision::ExtractFeatures(request.gray.data(), request.intrinsics.width, request.intrinsics.height);
  if (!anyPlace) return Answer(*map, localization::Localize(*map, *features, request.intrinsics, _settings.localizer));

  // Any place: the places most like the picture (PlaceRetrieval), best first; the first that
  // localizes answers, else the best candidate's failure does.
  const auto candidates = Candidates(*features);
  if (candidates.empty()) throw VpsProtocolError(VpsErrorCode::MapNotFound, "no map here matches the picture");
  // Keeps the failure of the best-ranked candidate. If the third of three localizes, its answer is
  // returned; if none does, the first one's reason is. The list is not empty, so `first` is set
  // whenever the loop runs out.
  std::optional<LocalizeResponse> first;
  for (const auto& candidate : candidates) {
    LocalizeResponse response =
        Answer(*candidate, localization::Localize(*candidate, *features, request.intrinsics, _settings.localizer));
    if (response.localized) return response;
    if (!first) first = std::move(response);
  }
  return *first;
}

// Decoding comes first, so a malformed body is refused without the delay, which blocks the calling
// thread. A failure to localize is still a normal reply: the status stays at VpsReply's default
// and the reason travels in the body.
VpsReply VpsService::HandleLocalize(std::string_view body) const {
  LocalizeRequest request = DecodeLocalizeRequest(body);
  if (_settings.answerDelaySeconds > 0)
    std::this_thread::sleep_for(std::chrono::duration<double>(_settings.answerDelaySeconds));
  LocalizeResponse response = Localize(request);
  VpsReply reply;
  reply.body = EncodeLocalizeResponse(response);
  reply.summary = response.localized
                      ? fmt::format("localize {}: localized, confidence {:.2f} ({} inliers of {} matches)",
                                    response.mapIdentifier, response.confidence, response.inliers, response.matches)
                      : fmt::format("localize {}: failed, {}: {}", response.mapIdentifier, response.reason,
                                    response.message);
  return reply;
}

VpsReply VpsService::Handle(std::string_view method, std::string_view path, std::string_view body) const {
  auto refuse = [&](VpsErrorCode code, const std::string& message) {
    VpsReply reply;
    reply.status = VpsErrorStatus(code);
    reply.body = EncodeErrorReply({code, message});
    reply.summary = fmt::format("{} {}: refused, {}: {}", method, path, VpsErrorName(code), message);
    return reply;
  };
  try {
    // The path is judged before the method, so DELETE on an unknown path gives NotFound while
    // PATCH on /v1/maps gives MethodNotAllowed. Paths are compared whole: "/v1/maps/" is not
    // found.
    if (path == "/v1/localize") {
      if (method != "POST") return refuse(VpsErrorCode::MethodNotAllowed, "localize takes POST");
      return HandleLocalize(body);
    }
    if (path == "/v1/maps" || path == "/v1/health") {
      if (method != "GET") return refuse(VpsErrorCode::MethodNotAllowed, std::string(path) + " takes GET");
      nlohmann::json j;
      if (path == "/v1/health") {
        j = {{"status", "ok"}};
      } else {
        // An explicit array, so that a service without maps answers {"maps":[]} and not null.
        j = nlohmann::json::array();
        for (const auto& map : Maps())
          j.push_back({{"identifier", map->identifier},
                       {"environment", map->environment},
                       {"points", map->size()},
                       {"radius", map->radius}});
        j = {{"maps", std::move(j)}};
      }
      return {200, j.dump(), fmt::format("{} {}: ok", method, path)};
    }
    return refuse(VpsErrorCode::NotFound, "no such path; the service answers /v1/localize, /v1/maps, /v1/health");
  } catch (const VpsProtocolError& e) {
    // Keeps the code the thrower chose, such as MapNotFound from Localize; other standard
    // exceptions are reported as Internal.
    return refuse(e.code(), e.what());
  } catch (const std::exception& e) {
    return refuse(VpsErrorCode::Internal, e.what());
  }
}

std::vector<std::shared_ptr<const VpsMap>> LoadVpsMaps(const std::string& folderOrFile) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::shared_ptr<const VpsMap>> maps;
  // With the error code overload a path that cannot be examined counts as no folder instead of
  // throwing, and goes to LoadVpsMap as a file.
  if (!fs::is_directory(folderOrFile, ec)) {
    maps.push_back(std::make_shared<const VpsMap>(LoadVpsMap(folderOrFile)));
    return maps;
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folderOrFile, ec))
    if (entry.path().extension() == ".torvmap") files.push_back(entry.path().string());
  // Directory order is unspecified, so sorting makes the load order repeatable. It matters when
  // two files carry the same identifier: added in this order, b.torvmap replaces a.torvmap.
  std::sort(files.begin(), files.end());
  if (files.empty()) throw VpsMapError(folderOrFile + ": the folder holds no .torvmap files");
  for (const auto& file : files) maps.push_back(std::make_shared<const VpsMap>(LoadVpsMap(file)));
  return maps;
}

// Returns the map of one place, building it at most once while the same World object lives; a
// cached map comes back without a call to progress. Gives nullptr when the world has no such
// place.
std::shared_ptr<const VpsMap> MapOfPlace(const std::shared_ptr<const sim::World>& world, const std::string& identifier,
                                         const std::function<void(int, int)>& progress, engine::TaskPool& tasks) {
  struct Entry {
    // Weak, so the cache does not keep a world alive, and a new world allocated at an old one's
    // address is not mistaken for it.
    std::weak_ptr<const sim::World> world;
    std::string identifier;
    std::shared_ptr<const VpsMap> map;
  };
  static std::mutex mutex;
  static std::vector<Entry> cache;
  // One build at a time: a second asker of the same map waits for the first instead of building
  // it again.
  static std::mutex building;
  // Held through the whole build, so builds of different places also wait for one another. The
  // progress callback runs under it and must not call MapOfPlace.
  std::lock_guard buildLock(building);
  {
    std::lock_guard lock(mutex);
    // Maps of destroyed worlds are released here, on the next call, rather than when the world
    // goes. Worlds are compared by pointer, so the same environment loaded twice is built twice.
    std::erase_if(cache, [](const Entry& e) { return e.world.expired(); });
    for (const auto& e : cache)
      if (e.world.lock() == world && e.identifier == identifier) return e.map;
  }
  for (const auto& place : world->description().places) {
    if (place.identifier != identifier) continue;
    MapBuildSettings settings;
    settings.tasks = &tasks;
    auto map = std::make_shared<const VpsMap>(BuildVpsMap(*world, place, settings, progress));
    std::lock_guard lock(mutex);
    // Reached only after a finished build: if BuildVpsMap throws, nothing is cached and the next
    // caller tries again.
    cache.push_back({world, identifier, map});
    return map;
  }
  return nullptr;
}

}  // namespace arplatform::localization

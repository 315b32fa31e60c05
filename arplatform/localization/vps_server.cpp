#include "arplatform/localization/vps_server.h"

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>
#include <httplib.h>

#include "arplatform/localization/vps_map_builder.h"
#include "arplatform/sim/environment_library.h"
#include "arplatform/sim/world.h"
#include "engine/core/stop_signals.h"

namespace arplatform::localization {

VpsServer::VpsServer(std::shared_ptr<const VpsService> service, VpsServerOptions options)
    : _service(std::move(service)), _options(std::move(options)) {}

VpsServer::~VpsServer() { Stop(); }

void VpsServer::Write(engine::LogType type, const std::string& line) {
  std::lock_guard lock(_logMutex);
  if (log) log(type, line);
}

bool VpsServer::Start(std::string& error) {
  if (_server) {
    error = "the service is already running";
    return false;
  }
  _server = std::make_unique<httplib::Server>();
  auto& s = *_server;
  // One byte above the limit reaches the handler, so an oversize body gets the service's own
  // refusal rather than a bare status.
  s.set_payload_max_length(VpsLimits::kMaxBodyBytes + 1);
  s.set_read_timeout(_options.readTimeoutSeconds, 0);
  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    VpsReply reply = _service->Handle(request.method, request.path, request.body);
    response.status = reply.status;
    response.set_content(reply.body, "application/json");
    Write(reply.status == 200 ? engine::LogType::Log : engine::LogType::Warning,
          fmt::format("VPS: {} {}", request.remote_addr, reply.summary));
  };
  s.Get(R"(/.*)", handle);
  s.Post(R"(/.*)", handle);
  s.Put(R"(/.*)", handle);
  s.Delete(R"(/.*)", handle);
  s.set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (!response.body.empty()) return;
    VpsErrorCode code = response.status == 413 ? VpsErrorCode::RequestTooLarge
                        : response.status == 404 ? VpsErrorCode::NotFound
                        : response.status == 405 ? VpsErrorCode::MethodNotAllowed
                                                 : VpsErrorCode::BadRequest;
    std::string message = code == VpsErrorCode::RequestTooLarge
                              ? fmt::format("the request is larger than {} bytes", VpsLimits::kMaxBodyBytes)
                              : fmt::format("the request was refused with HTTP status {}", response.status);
    response.set_content(EncodeErrorReply({code, message}), "application/json");
    Write(engine::LogType::Warning,
          fmt::format("VPS: {} {} {}: refused, {}: {}", request.remote_addr, request.method, request.path,
                      VpsErrorName(code), message));
  });
  int port = _options.port == 0 ? s.bind_to_any_port(_options.bindAddress)
                                : (s.bind_to_port(_options.bindAddress, _options.port) ? _options.port : -1);
  if (port <= 0) {
    error = fmt::format("cannot listen on {}:{}", _options.bindAddress, _options.port);
    _server.reset();
    return false;
  }
  _port = static_cast<uint16_t>(port);
  _thread = std::thread([this] { _server->listen_after_bind(); });
  std::string maps;
  for (const auto& map : _service->Maps()) maps += (maps.empty() ? "" : ", ") + map->identifier;
  Write(engine::LogType::Log, fmt::format("VPS: listening on http://{}:{} (maps: {})", _options.bindAddress, _port,
                                          maps.empty() ? "none" : maps));
  return true;
}

void VpsServer::Stop() {
  if (!_server) return;
  _server->stop();
  if (_thread.joinable()) _thread.join();
  _server.reset();
}

namespace {

void PrintLine(engine::LogType type, const std::string& line) {
  std::printf("[%s] %s\n", engine::LogLevelName(type), line.c_str());
  std::fflush(stdout);
}

// Progress of a map build as one line per quarter.
std::function<void(int, int)> BuildProgress(const std::string& identifier) {
  return [identifier, last = -1](int done, int total) mutable {
    int quarter = total > 0 ? done * 4 / total : 4;
    if (quarter == last) return;
    last = quarter;
    PrintLine(engine::LogType::Log, fmt::format("VPS: building map {}: {} of {} views", identifier, done, total));
  };
}

std::shared_ptr<const sim::World> LoadWorld(const std::string& environment) {
  return environment.empty() ? sim::World::Default() : sim::World::Load(sim::ResolveEnvironment(environment));
}

}  // namespace

int RunVpsCommand(const VpsCommandOptions& options) {
  const engine::StopSignals stop;  // before the server's threads start, which inherit the mask
  int status = 0;
  auto service = std::make_shared<VpsService>();
  try {
    if (!options.maps.empty()) {
      for (auto& map : LoadVpsMaps(options.maps)) service->AddMap(std::move(map));
    } else {
      auto world = LoadWorld(options.environment);
      if (world->description().places.empty())
        throw VpsMapError("the environment " + world->description().name + " names no mapped places");
      for (const auto& place : world->description().places)
        service->AddMap(MapOfPlace(world, place.identifier, BuildProgress(place.identifier)));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torv vps: %s\n", e.what());
    status = 1;
  }
  if (status == 0) {
    VpsServer server(service, options.server);
    server.log = PrintLine;
    std::string error;
    if (!server.Start(error)) {
      std::fprintf(stderr, "torv vps: %s\n", error.c_str());
      status = 1;
    } else {
      stop.Wait();
      server.Stop();
      PrintLine(engine::LogType::Log, "VPS: stopped");
    }
  }
  return status;
}

int RunVpsMapCommand(const VpsMapCommandOptions& options) {
  try {
    auto world = LoadWorld(options.environment);
    std::vector<const sim::MappedPlace*> places;
    for (const auto& place : world->description().places)
      if (options.place.empty() || place.identifier == options.place) places.push_back(&place);
    if (places.empty()) {
      std::string known;
      for (const auto& place : world->description().places) known += (known.empty() ? "" : ", ") + place.identifier;
      throw VpsMapError(options.place.empty()
                            ? "the environment " + world->description().name + " names no mapped places"
                            : "the environment " + world->description().name + " has no place \"" + options.place +
                                  "\" (it has: " + (known.empty() ? "none" : known) + ")");
    }
    std::filesystem::create_directories(options.out);
    for (const auto* place : places) {
      // The identifier names the file, so it must not climb out of the folder.
      const std::string& id = place->identifier;
      if (id.empty() || id[0] == '.' || id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.") != std::string::npos)
        throw VpsMapError("the place \"" + id + "\" cannot name a file: use letters, digits, '_', '-' and '.'");
      VpsMap map = BuildVpsMap(*world, *place, {}, BuildProgress(place->identifier));
      std::string path = (std::filesystem::path(options.out) / (place->identifier + ".torvmap")).string();
      SaveVpsMap(map, path);
      PrintLine(engine::LogType::Log, fmt::format("VPS: wrote {} ({} points from {} views, {} bytes)", path,
                                                  map.size(), map.views, std::filesystem::file_size(path)));
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torv vps map: %s\n", e.what());
    return 1;
  }
}

}  // namespace arplatform::localization

/*
 * Serves a VpsService over HTTP and holds two commands: one serves maps until a stop signal, the
 * other builds maps and writes them to disk. Start copies the options into an HttpServer and gives
 * it three callbacks: one passes requests to the service, one words the transport's own refusals
 * as the protocol's JSON errors, one forwards log lines. The callbacks run on the server's threads
 * and share _logMutex and log with the thread that called Start. Set log before Start, because
 * assigning it takes no lock.
 */
#include "arplatform/localization/vps_server.h"

#include <fmt/format.h>

#include <filesystem>

#include "arplatform/localization/vps_map_builder.h"
#include "arplatform/sim/environment_library.h"
#include "arplatform/sim/world.h"
#include "engine/core/log_printer.h"
#include "engine/core/stop_signals.h"

namespace arplatform::localization {

VpsServer::VpsServer(std::shared_ptr<const VpsService> service, VpsServerOptions options)
    : _service(std::move(service)), _options(std::move(options)) {}

// Stopping has to come first here: the log callback uses _logMutex and log, and members are
// destroyed in reverse order, so _logMutex would be gone before _server.
VpsServer::~VpsServer() { Stop(); }

// The counters live in the HttpServer, so they read as defaults before Start and again after Stop.
HttpServerStats VpsServer::Stats() const { return _server ? _server->Stats() : HttpServerStats{}; }

bool VpsServer::Start(std::string& error) {
  // A non-null _server means running. Stop and a failed Start both clear it, so the same object
  // can be started again.
  if (_server) {
    error = "the service is already running";
    return false;
  }
  HttpServerOptions http;
  http.bindAddress = _options.bindAddress;
  http.port = _options.port;
  http.tasks = _options.tasks;
  http.limits.maxBodyBytes = VpsLimits::kMaxBodyBytes;
  http.maxBytesInFlight = _options.maxBytesInFlight;
  http.maxConnections = _options.maxConnections;
  http.maxConnectionsPerAddress = _options.maxConnectionsPerAddress;
  // One option sets three deadlines: waiting for a head, sitting idle and writing an answer.
  http.headTimeoutSeconds = http.idleTimeoutSeconds = http.writeTimeoutSeconds = _options.readTimeoutSeconds;
  http.minBodyBytesPerSecond = _options.minBodyBytesPerSecond;
  HttpServerHandlers handlers;
  // Captures the service's shared_ptr by value rather than `this`, so the service lives as long as
  // the handler does.
  handlers.handle = [service = _service](const HttpRequest& request, const std::string&) {
    VpsReply reply = service->Handle(request.method, request.path, request.body);
    HttpResponse response;
    response.status = reply.status;
    response.body = std::move(reply.body);
    response.summary = std::move(reply.summary);
    return response;
  };
  // Answers what HttpServer turns away before the service sees it. The status is mapped to a
  // protocol code and the reply's status is then taken from that code, so body and status agree. A
  // status outside the list, say 431, becomes BadRequest and goes out with BadRequest's status.
  handlers.refusal = [](int status, const std::string& message) {
    VpsErrorCode code = status == 413   ? VpsErrorCode::RequestTooLarge
                        : status == 415 ? VpsErrorCode::UnsupportedEncoding
                        : status == 408 ? VpsErrorCode::RequestTimeout
                        : status == 503 ? VpsErrorCode::Busy
                        : status == 500 ? VpsErrorCode::Internal
                                        : VpsErrorCode::BadRequest;
    HttpResponse response;
    response.status = VpsErrorStatus(code);
    response.body = EncodeErrorReply({code, message});
    response.summary = fmt::format("{}: {}", VpsErrorName(code), message);
    return response;
  };
  // log runs while _logMutex is held, which keeps lines from several threads apart. The mutex is
  // not recursive, so log must not cause another line to be logged on the same thread.
  handlers.log = [this](engine::LogType type, const std::string& line) {
    std::lock_guard lock(_logMutex);
    if (log) log(type, "VPS: " + line);
  };
  _server = std::make_unique<HttpServer>(http, std::move(handlers));
  if (!_server->Start(error)) {
    _server.reset();
    return false;
  }
  // Read after the start because a requested port of 0 becomes a real number when the socket is
  // bound.
  _port = _server->Port();
  std::string maps;
  for (const auto& map : _service->Maps()) maps += (maps.empty() ? "" : ", ") + map->identifier;
  // The server is already accepting here, so its threads may be logging; a request's line can even
  // come before this one.
  std::lock_guard lock(_logMutex);
  if (log)
    log(engine::LogType::Log, fmt::format("VPS: listening on http://{}:{} (maps: {})", _options.bindAddress, _port,
                                          maps.empty() ? "none" : maps));
  return true;
}

void VpsServer::Stop() {
  if (!_server) return;
  _server->Stop();
  _server.reset();
}

namespace {

// Progress of a map build as one line per quarter.
std::function<void(int, int)> BuildProgress(engine::LogPrinter& printer, const std::string& identifier) {
  // Integer division picks the quarter: with 10 views, done = 2 gives 0, 3 gives 1, 5 gives 2, 8
  // gives 3 and 10 gives 4. Starting `last` at -1 lets the first call print, and a total of 0
  // counts as finished instead of dividing by zero. The printer is held by reference and must
  // outlive the returned function.
  return [&printer, identifier, last = -1](int done, int total) mutable {
    int quarter = total > 0 ? done * 4 / total : 4;
    if (quarter == last) return;
    last = quarter;
    printer.Print(engine::LogType::Log, fmt::format("VPS: building map {}: {} of {} views", identifier, done, total));
  };
}

std::shared_ptr<const sim::World> LoadWorld(const std::string& environment) {
  return environment.empty() ? sim::World::Default() : sim::World::Load(sim::ResolveEnvironment(environment));
}

}  // namespace

int RunVpsCommand(const VpsCommandOptions& options) {
  const engine::StopSignals stop;  // before the server's threads start, which inherit the mask
  // The map builds need a pool to run on, so a null one is replaced by the inline pool. The server
  // still gets the null pointer and applies its own rule for it.
  engine::TaskPool& tasks = options.server.tasks ? *options.server.tasks : engine::TaskPool::Inline();
  int status = 0;
  engine::LogPrinter printer(options.logLevel);
  auto service = std::make_shared<VpsService>();
  try {
    if (!options.maps.empty()) {
      // Named maps win: the environment is not even loaded when options.maps is set.
      for (auto& map : LoadVpsMaps(options.maps)) service->AddMap(std::move(map));
    } else {
      auto world = LoadWorld(options.environment);
      if (world->description().places.empty())
        throw VpsMapError("the environment " + world->description().name + " names no mapped places");
      for (const auto& place : world->description().places)
        service->AddMap(MapOfPlace(world, place.identifier, BuildProgress(printer, place.identifier), tasks));
    }
  } catch (const std::exception& e) {
    // A bad map file, an unknown environment and a failed build all end here, before a port is
    // opened.
    printer.Print(engine::LogType::Error, std::string("torv vps: ") + e.what());
    status = 1;
  }
  if (status == 0) {
    VpsServer server(service, options.server);
    // The printer is declared outside this block, so it outlives the server whose threads write to
    // it.
    server.log = [&printer](engine::LogType type, const std::string& line) { printer.Print(type, line); };
    std::string error;
    if (!server.Start(error)) {
      printer.Print(engine::LogType::Error, "torv vps: " + error);
      status = 1;
    } else {
      stop.Wait();
      // Stopped explicitly, ahead of the destructor, so that the lines of requests still being
      // answered come before "stopped".
      server.Stop();
      printer.Print(engine::LogType::Log, "VPS: stopped");
    }
  }
  return status;
}

int RunVpsMapCommand(const VpsMapCommandOptions& options) {
  engine::LogPrinter printer(options.logLevel);
  try {
    auto world = LoadWorld(options.environment);
    // These point into the world's description, so `world` has to stay held until the last map is
    // written.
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
      // "../x" fails on its first character and "a/b" on the slash, while "a..b" passes. The check
      // runs as each place has its turn, so maps of earlier places are already on disk when a
      // later name is refused.
      if (id.empty() || id[0] == '.' ||
          id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.") !=
              std::string::npos)
        throw VpsMapError("the place \"" + id + "\" cannot name a file: use letters, digits, '_', '-' and '.'");
      MapBuildSettings settings;
      settings.tasks = options.tasks;
      VpsMap map = BuildVpsMap(*world, *place, settings, BuildProgress(printer, place->identifier));
      std::string path = (std::filesystem::path(options.out) / (place->identifier + ".torvmap")).string();
      SaveVpsMap(map, path);
      printer.Print(engine::LogType::Log, fmt::format("VPS: wrote {} ({} points from {} views, {} bytes)", path, map.size(),
                                                  map.views, std::filesystem::file_size(path)));
    }
    return 0;
  } catch (const std::exception& e) {
    printer.Print(engine::LogType::Error, std::string("torv vps map: ") + e.what());
    return 1;
  }
}

}  // namespace arplatform::localization

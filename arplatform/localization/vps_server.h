// VpsServer: the positioning service over HTTP (HttpServer), as `torv vps` runs it. Requests go
// to a VpsService; bodies above the request limit, unknown paths, wrong methods and what the
// server's own limits turn away (slow or malformed requests, coded bodies, too many connections)
// get a JSON refusal (docs/vps-protocol.md) and the server keeps serving.
//
//   auto service = std::make_shared<VpsService>();
//   VpsServer server(service, {.bindAddress = "127.0.0.1", .port = 0});
//   std::string error;
//   if (!server.Start(error)) ...;   // binds, then serves: a listening thread, the connections on the task pool
//   server.Port();                   // the bound port (a free one when 0 was asked for)
//   server.Stop();                   // at any moment; answers the requests underway first
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "arplatform/localization/http_server.h"
#include "arplatform/localization/vps_service.h"
#include "engine/core/log.h"
#include "engine/core/task_pool.h"

namespace arplatform::localization {

constexpr uint16_t kDefaultVpsPort = 7780;

struct VpsServerOptions {
  std::string bindAddress = "0.0.0.0";
  uint16_t port = kDefaultVpsPort;  // 0 binds a free one
  // A request's head must arrive this long after the connection began waiting for it, and a
  // client that stops sending mid-request is dropped after this long.
  double readTimeoutSeconds = 10.0;
  double minBodyBytesPerSecond = 32 * 1024.0;  // after readTimeoutSeconds of grace
  size_t maxConnections = 512;
  size_t maxConnectionsPerAddress = 16;
  size_t maxBytesInFlight = 64u << 20;  // request bodies being received or handled, all clients
  // Runs the requests (and, for `torv vps`, builds the maps); one request at a time on the
  // server's I/O thread when null. The host owns it; it must outlive the server.
  engine::TaskPool* tasks = nullptr;
};

class VpsServer {
 public:
  VpsServer(std::shared_ptr<const VpsService> service, VpsServerOptions options);
  ~VpsServer();
  VpsServer(const VpsServer&) = delete;
  VpsServer& operator=(const VpsServer&) = delete;

  bool Start(std::string& error);
  uint16_t Port() const { return _port; }
  void Stop();

  // Hears one line per request (and the start); called on the server's threads, one at a time.
  std::function<void(engine::LogType, const std::string&)> log;

  HttpServerStats Stats() const;

 private:
  std::shared_ptr<const VpsService> _service;
  VpsServerOptions _options;
  std::unique_ptr<HttpServer> _server;
  std::mutex _logMutex;
  uint16_t _port = 0;
};

struct VpsCommandOptions {
  VpsServerOptions server;
  std::string maps;         // a folder of .torvmap files or one file; empty: build the environment's
  std::string environment;  // environment file whose places are built when no maps are named
  engine::LogType logLevel = engine::LogType::Log;  // lines below it are not printed
};

// `torv vps`: loads or builds the maps, serves until SIGINT or SIGTERM, printing its log to
// standard error (engine::LogPrinter). Returns the exit status.
int RunVpsCommand(const VpsCommandOptions& options);

struct VpsMapCommandOptions {
  std::string environment;  // empty: the default living room
  std::string place;        // empty: every place of the environment
  std::string out = ".";    // folder for IDENTIFIER.torvmap files
  engine::LogType logLevel = engine::LogType::Log;
  engine::TaskPool* tasks = nullptr;  // casts the views' pictures; null: on the calling thread
};

// `torv vps map`: builds maps of an environment's places and writes them. Returns the exit status.
int RunVpsMapCommand(const VpsMapCommandOptions& options);

}  // namespace arplatform::localization

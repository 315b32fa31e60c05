// HttpServer: a small HTTP/1.1 server for the positioning service that a few slow or hostile
// clients cannot take down. One thread does all socket I/O with poll(), so a connection that
// sends slowly costs a socket and a few bytes, not a thread; complete requests run the handler as
// tasks of the program's task pool.
//
// Limits (HttpServerOptions): connections in all and per source address (past them a new
// connection gets 503 and is closed); a deadline for each request's head, counted from when the
// connection started waiting for it, and a minimum rate for its body (past them 408); bodies
// only by Content-Length, refused before they are read when above the body limit (413), and
// bytes of bodies being received or handled bounded over all connections (past it 503). A
// refused connection's further input is read and dropped for a moment, so the client sees the
// answer rather than a reset.
//
//   HttpServer server({.bindAddress = "127.0.0.1", .port = 0}, handlers);
//   std::string error;
//   if (!server.Start(error)) ...;   // binds and listens before it returns
//   server.Port();
//   server.Stop();                   // at any moment: answers the requests being handled, then closes all
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "arplatform/localization/http_request_parser.h"
#include "engine/core/log.h"
#include "engine/core/task_pool.h"

namespace arplatform::localization {

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type/-Length, Connection
  std::string summary;                                       // one line for the log: what was asked and answered
};

struct HttpServerOptions {
  std::string bindAddress = "0.0.0.0";  // IPv4
  uint16_t port = 0;                    // 0 binds a free one
  // Runs the handler, several requests at once; null: on the I/O thread, one at a time. It must
  // outlive the server.
  engine::TaskPool* tasks = nullptr;
  HttpParserLimits limits;
  size_t maxBytesInFlight = 64u << 20;  // bodies being received or handled, over all connections
  size_t maxConnections = 512;
  size_t maxConnectionsPerAddress = 16;
  double headTimeoutSeconds = 10.0;            // a request's head is complete this long after the wait for it began
  double idleTimeoutSeconds = 10.0;            // within a request, nothing received this long drops it
  double minBodyBytesPerSecond = 32 * 1024.0;  // a body's deadline: head timeout + length / this
  double writeTimeoutSeconds = 10.0;           // to send an answer
};

struct HttpServerHandlers {
  // A complete request, in a task of the pool (several at once). An exception becomes a 500.
  std::function<HttpResponse(const HttpRequest&, const std::string& remote)> handle;
  // A refusal the server makes itself (status 400, 408, 413, 415, 500, 503), on the I/O thread:
  // its body, and in `summary` the refusal's name and message for the log.
  std::function<HttpResponse(int status, const std::string& message)> refusal;
  // Log lines: every answered request, the server's own refusals (at most ten a second, the rest
  // counted), the start. Called on the server's threads, one at a time.
  std::function<void(engine::LogType, const std::string&)> log;
};

struct HttpServerStats {
  uint64_t requests = 0;            // handed to the handler
  uint64_t refused = 0;             // refusals made by the server
  uint64_t timedOut = 0;            // of those, for a late head or body (408)
  uint64_t connectionsRefused = 0;  // of those, for the connection caps
  size_t openConnections = 0;
  size_t peakBytesInFlight = 0;
};

class HttpServer {
 public:
  HttpServer(HttpServerOptions options, HttpServerHandlers handlers);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // False with `error` naming the address when it cannot be bound.
  bool Start(std::string& error);
  uint16_t Port() const { return _port; }
  // Stops accepting, lets the requests being handled be answered (each within the write
  // timeout), closes every connection and joins the threads. Safe at any moment, and twice.
  void Stop();
  HttpServerStats Stats() const;

 private:
  struct Connection;
  struct Job {
    uint64_t connection;
    HttpRequest request;
    std::string remote;
  };
  struct Done {
    uint64_t connection;
    HttpResponse response;
  };

  void Run();
  // Runs the handler for one request and hands its answer to the I/O thread.
  void Handle(const Job& job);
  void Log(engine::LogType type, const std::string& line);
  void LogRefusal(const std::string& line);

  HttpServerOptions _options;
  HttpServerHandlers _handlers;
  int _listenFd = -1;
  int _wakeFd = -1;
  uint16_t _port = 0;
  std::thread _ioThread;
  std::atomic<bool> _stopRequested{false};

  std::vector<engine::Task<void>> _handling;  // requests given to the pool (I/O thread; Stop)
  std::mutex _jobMutex;
  std::vector<Done> _done;

  std::mutex _logMutex;
  // Refusal lines of the current second (I/O thread).
  std::chrono::steady_clock::time_point _refusalWindowStart;
  int _refusalsInWindow = 0;
  uint64_t _refusalsSuppressed = 0;
  mutable std::mutex _statsMutex;
  HttpServerStats _stats;
};

}  // namespace arplatform::localization

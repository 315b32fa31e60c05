/*
 * Serves HTTP/1.1 from one I/O thread running a poll() loop, while the handler runs as tasks.
 * Start binds, listens and launches the loop, which accepts connections, feeds received bytes to
 * each connection's parser and submits a complete request. The task queues its answer under a
 * mutex and writes an eventfd, which wakes the loop to send it. Connections, the byte budget and
 * the per-address counts are locals of the loop and need no lock; queued answers and statistics
 * are shared and have a mutex each. Stop must join the loop, then wait for the tasks, then close
 * the eventfd.
 */
#include "arplatform/localization/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

namespace arplatform::localization {

namespace {

using Clock = std::chrono::steady_clock;

// Besides sizing the read buffer, this bounds a connection's `pending` bytes and, times four,
// roughly what one connection may read in a pass of the loop.
constexpr size_t kReadChunk = 64 * 1024;
// A refused connection's input is read and dropped this long, or this much, before it is closed.
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr size_t kDrainBytes = 8u << 20;
constexpr int kRefusalLinesPerSecond = 10;

// A negative option counts as zero, so a deadline is not set before the moment it starts from;
// 0.25 becomes 250 ms in clock ticks.
Clock::duration Seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, s)));
}

// HTTP clients go by the number, so a handler's status without a case here still gives a usable
// status line, such as "HTTP/1.1 204 Status".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 415:
      return "Unsupported Media Type";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Content-Length gives the body's size even for HEAD, whose answer must carry no body: the client
// would take those bytes for the start of the next answer. Keeping the connection open is
// HTTP/1.1's default and needs no header.
std::string Serialize(const HttpResponse& response, bool close, bool head) {
  std::string out = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n", response.status,
                                ReasonPhrase(response.status), response.contentType, response.body.size());
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += close ? "Connection: close\r\n\r\n" : "\r\n";
  if (!head) out += response.body;
  return out;
}

}  // namespace

// One accepted socket, touched by the I/O thread alone. A served request moves it from Reading to
// Handling to Writing, then back to Reading or, when the connection is to close, to Draining. A
// refusal goes from Reading straight to Draining.
struct HttpServer::Connection {
  enum class Phase { Reading, Handling, Writing, Draining };

  // Tasks name their connection by this rather than by descriptor: the kernel hands a closed
  // descriptor's number to a later connection, while ids do not repeat within a run.
  uint64_t id = 0;
  int fd = -1;
  // In network byte order, as accepted; the key of the per-address count.
  uint32_t address = 0;
  std::string remote;
  Phase phase = Phase::Reading;
  HttpRequestParser parser;
  bool headChecked = false;  // the body's admission was decided
  // Held from admission until the answer is sent, the request is refused or the connection closes.
  size_t reserved = 0;       // bytes of the in-flight budget held
  std::string pending;       // bytes after a complete request, for the next one
  std::string out;
  // How much of `out` the socket has taken; a partial send goes on from here.
  size_t outAt = 0;
  bool closeAfterWrite = false;
  bool keepAlive = true;  // of the request being handled, whose bytes went to the worker
  bool headRequest = false;
  // Keeps shutdown() from being called again on later passes.
  bool shutDown = false;
  size_t drained = 0;
  Clock::time_point waitStart;     // the wait for this request's head began
  Clock::time_point lastReceived;  // within a request
  Clock::time_point bodyDeadline;
  Clock::time_point phaseDeadline;  // Writing, Draining

  explicit Connection(HttpParserLimits limits) : parser(limits) {}
};

HttpServer::HttpServer(HttpServerOptions options, HttpServerHandlers handlers)
    : _options(std::move(options)), _handlers(std::move(handlers)) {}

// Run works on this object, and destroying a std::thread that is still joinable terminates the
// program, so the loop has to be joined first.
HttpServer::~HttpServer() { Stop(); }

// The lock is held through the call, so the log function is not entered twice at once. It may be
// left empty.
void HttpServer::Log(engine::LogType type, const std::string& line) {
  std::lock_guard lock(_logMutex);
  if (_handlers.log) _handlers.log(type, line);
}

HttpServerStats HttpServer::Stats() const {
  std::lock_guard lock(_statsMutex);
  return _stats;
}

// The thread starts last, since Run uses both descriptors from its first pass. A failure to listen
// leaves no thread and _listenFd at -1, so Start can be tried again.
bool HttpServer::Start(std::string& error) {
  if (_ioThread.joinable()) {
    error = "the server is already running";
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(_options.port);
  if (inet_pton(AF_INET, _options.bindAddress.c_str(), &address.sin_addr) != 1) {
    error = fmt::format("cannot listen on {}:{}: not an IPv4 address", _options.bindAddress, _options.port);
    return false;
  }
  _listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  // SO_REUSEADDR lets a restarted server bind while old connections linger in TIME_WAIT. The chain
  // stops at the first call that fails, so errno is that call's; it is read before close(), which
  // may change it.
  if (_listenFd < 0 || setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(_listenFd, 128) != 0) {
    error = fmt::format("cannot listen on {}:{}: {}", _options.bindAddress, _options.port, std::strerror(errno));
    if (_listenFd >= 0) close(_listenFd);
    _listenFd = -1;
    return false;
  }
  // With port 0 the kernel picks the port, so the bound address is read back for Port().
  socklen_t length = sizeof address;
  getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  _port = ntohs(address.sin_port);
  _wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // An earlier Stop left this true, which would end the new loop at once.
  _stopRequested = false;
  _ioThread = std::thread([this] { Run(); });
  return true;
}

void HttpServer::Stop() {
  if (!_ioThread.joinable()) return;
  // Set before the write, so the loop sees it when the eventfd wakes it.
  _stopRequested = true;
  uint64_t one = 1;
  [[maybe_unused]] auto written = write(_wakeFd, &one, sizeof one);
  _ioThread.join();
  // Requests whose connection went away while they ran may still be in the pool.
  for (auto& task : _handling) task.Wait();
  _handling.clear();
  // Ids start at 1 again in the next run, so an answer left here could reach a new connection with
  // the same id.
  _done.clear();
  // Handle writes to this descriptor, so it stays open until the last task has ended; a late write
  // could otherwise land in whatever reused its number.
  close(_wakeFd);
  _wakeFd = -1;
}

void HttpServer::Handle(const Job& job) {
  HttpResponse response;
  try {
    response = _handlers.handle(job.request, job.remote);
  } catch (const std::exception& e) {
    response = _handlers.refusal(500, e.what());
  }
  {
    // Queued before the wake-up is written. The loop empties the eventfd first and takes the queue
    // at the top of its next pass, so an answer queued in between still wakes it.
    std::lock_guard lock(_jobMutex);
    _done.push_back({job.connection, std::move(response)});
  }
  uint64_t one = 1;
  [[maybe_unused]] auto written = write(_wakeFd, &one, sizeof one);
}

// Logs the first refusals of a window and counts the rest. Of 25 within one second, 10 are logged;
// the first refusal after that second reports the other 15 and opens a new window.
void HttpServer::LogRefusal(const std::string& line) {
  // Called on the I/O thread only.
  auto now = std::chrono::steady_clock::now();
  if (now - _refusalWindowStart >= std::chrono::seconds(1)) {
    if (_refusalsSuppressed > 0)
      Log(engine::LogType::Warning,
          fmt::format("{} more refusals in the last second were not logged", _refusalsSuppressed));
    _refusalWindowStart = now;
    _refusalsInWindow = 0;
    _refusalsSuppressed = 0;
  }
  if (_refusalsInWindow++ < kRefusalLinesPerSecond)
    Log(engine::LogType::Warning, line);
  else
    ++_refusalsSuppressed;
}

void HttpServer::Run() {
  std::map<uint64_t, std::unique_ptr<Connection>> connections;
  std::unordered_map<uint32_t, size_t> perAddress;
  uint64_t nextId = 1;
  size_t bytesInFlight = 0;
  bool stopping = false;
  Clock::time_point acceptPausedUntil;
  const HttpServerOptions& o = _options;

  // Zeroing `reserved` makes a second release harmless: a refused connection has given its bytes
  // back before closeConnection releases again.
  auto release = [&](Connection& c) {
    bytesInFlight -= c.reserved;
    c.reserved = 0;
  };
  auto closeConnection = [&](uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    release(*it->second);
    close(it->second->fd);
    // The entry goes at zero, so the map holds addresses with open connections and does not grow
    // with every address seen.
    if (--perAddress[it->second->address] == 0) perAddress.erase(it->second->address);
    connections.erase(it);
  };
  // Answers with a refusal, closes the sending side once it is out and drops further input.
  auto refuse = [&](Connection& c, int status, const std::string& message) {
    HttpResponse response = _handlers.refusal(status, message);
    if (status == 503) response.headers.emplace_back("Retry-After", "1");
    const HttpRequest& r = c.parser.request();
    LogRefusal(r.method.empty() ? fmt::format("{}: refused, {}", c.remote, response.summary)
                                : fmt::format("{} {} {}: refused, {}", c.remote, r.method, r.path, response.summary));
    {
      std::lock_guard lock(_statsMutex);
      ++_stats.refused;
      if (status == 408) ++_stats.timedOut;
    }
    release(c);
    // Appended, because a "100 Continue" may still be waiting in `out`.
    c.out += Serialize(response, true, r.method == "HEAD");
    c.phase = Connection::Phase::Draining;
    c.phaseDeadline = Clock::now() + kDrainTime;
  };
  // Starts the head deadline, for a new connection and again after each answer on a kept one.
  auto waitForRequest = [&](Connection& c, Clock::time_point now) {
    c.phase = Connection::Phase::Reading;
    c.parser.Reset();
    c.headChecked = false;
    c.waitStart = c.lastReceived = now;
  };
  // Feeds received bytes to the parser; a complete request goes to the pool, and what follows it
  // waits in `pending`.
  auto take = [&](Connection& c, const char* data, size_t size, Clock::time_point now) {
    size_t at = 0;
    while (c.phase == Connection::Phase::Reading && at < size) {
      at += c.parser.Feed(data + at, size - at);
      auto state = c.parser.state();
      if (state == HttpRequestParser::State::Failed) {
        refuse(c, c.parser.errorStatus(), c.parser.error());
        return;
      }
      // Runs once per request, when the head is complete and before the body is stored. The whole
      // announced length is reserved up front, so admitted bodies cannot outgrow the budget
      // together: with 60 of 64 MiB held, a 5 MiB body gets 503 and a 4 MiB one still fits.
      if (state != HttpRequestParser::State::Head && !c.headChecked) {
        c.headChecked = true;
        size_t length = c.parser.request().contentLength;
        if (bytesInFlight + length > o.maxBytesInFlight) {
          refuse(c, 503, "the service is receiving too much at once; try again shortly");
          return;
        }
        c.reserved = length;
        bytesInFlight += length;
        c.parser.request().body.reserve(length);  // admitted: one allocation of its size, no regrowth
        {
          std::lock_guard lock(_statsMutex);
          _stats.peakBytesInFlight = std::max(_stats.peakBytesInFlight, bytesInFlight);
        }
        // With the defaults, a 1 MiB body gets 10 s plus 1048576 / 32768 = 32 s, so 42 s from now.
        c.bodyDeadline = now + Seconds(o.headTimeoutSeconds + static_cast<double>(length) / o.minBodyBytesPerSecond);
        // Skipped when the body has already arrived with the head, as the client is then no longer
        // waiting for leave to send it.
        if (c.parser.request().expectContinue && state == HttpRequestParser::State::Body)
          c.out += "HTTP/1.1 100 Continue\r\n\r\n";
      }
      if (state == HttpRequestParser::State::Done) {
        c.pending.assign(data + at, size - at);
        c.phase = Connection::Phase::Handling;
        // Both are copied out before the request is moved into the job below, since the answer is
        // built after that.
        c.keepAlive = c.parser.request().keepAlive;
        c.headRequest = c.parser.request().method == "HEAD";
        {
          std::lock_guard lock(_statsMutex);
          ++_stats.requests;
        }
        // Drops finished tasks, so the list stays near the number of requests running. No lock is
        // held at Submit: an inline pool runs Handle right here, and that takes _jobMutex.
        std::erase_if(_handling, [](const engine::Task<void>& t) { return t.Ready(); });
        engine::TaskPool& tasks = o.tasks ? *o.tasks : engine::TaskPool::Inline();
        _handling.push_back(
            tasks.Submit([this, job = Job{c.id, std::move(c.parser.request()), c.remote}] { Handle(job); }));
        return;
      }
    }
  };

  std::vector<pollfd> fds;
  std::vector<uint64_t> ids;
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    auto now = Clock::now();
    if (_stopRequested && !stopping) {
      stopping = true;
      close(_listenFd);
      _listenFd = -1;
    }
    // Repeated on each pass while stopping, because a connection whose kept-alive answer has just
    // gone out is back in Reading and must be closed then.
    if (stopping) {
      // Only requests being handled or answered keep the server from stopping.
      std::vector<uint64_t> idle;
      for (auto& [id, c] : connections)
        if (c->phase == Connection::Phase::Reading || c->phase == Connection::Phase::Draining) idle.push_back(id);
      for (uint64_t id : idle) closeConnection(id);
    }
    if (stopping && connections.empty()) break;

    // Answers from the pool.
    std::vector<Done> done;
    {
      std::lock_guard lock(_jobMutex);
      done.swap(_done);
    }
    for (auto& d : done) {
      auto it = connections.find(d.connection);
      // The connection closed while its request ran, so there is nobody to answer.
      if (it == connections.end()) continue;
      Connection& c = *it->second;
      const bool close = !c.keepAlive || stopping;
      Log(d.response.status == 200 ? engine::LogType::Log : engine::LogType::Warning,
          fmt::format("{} {}", c.remote, d.response.summary));
      // The bytes stay reserved until the answer is sent, as the budget covers requests being
      // handled too.
      c.out += Serialize(d.response, close, c.headRequest);
      c.closeAfterWrite = close;
      c.phase = Connection::Phase::Writing;
      c.phaseDeadline = now + Seconds(o.writeTimeoutSeconds);
    }

    // Deadlines.
    Clock::time_point next = now + std::chrono::seconds(1);
    std::vector<uint64_t> expired;
    for (auto& [id, cp] : connections) {
      Connection& c = *cp;
      if (c.phase == Connection::Phase::Reading) {
        const bool inBody = c.parser.state() == HttpRequestParser::State::Body;
        // Received bytes push back the idle limit but neither of the other two. By the defaults, a
        // client sending one byte every 9 s passes the idle check, yet its 1 MiB body is cut off
        // at 42 s and a head at 10 s.
        Clock::time_point deadline = inBody ? std::min(c.bodyDeadline, c.lastReceived + Seconds(o.idleTimeoutSeconds))
                                            : c.waitStart + Seconds(o.headTimeoutSeconds);
        if (now >= deadline) {
          if (!c.parser.started()) {
            expired.push_back(id);  // an idle connection: closed without a word
          } else {
            refuse(c, 408,
                   inBody ? fmt::format("the body came too slowly ({} of {} bytes)", c.parser.request().body.size(),
                                        c.parser.request().contentLength)
                          : fmt::format("the request head did not arrive within {} s", o.headTimeoutSeconds));
          }
          continue;
        }
        next = std::min(next, deadline);
      } else if (c.phase == Connection::Phase::Writing || c.phase == Connection::Phase::Draining) {
        if (now >= c.phaseDeadline) {
          expired.push_back(id);
          continue;
        }
        next = std::min(next, c.phaseDeadline);
      }
    }
    // Closed after the walk, because closing erases from the map being iterated.
    for (uint64_t id : expired) closeConnection(id);

    fds.clear();
    ids.clear();
    fds.push_back({_wakeFd, POLLIN, 0});
    ids.push_back(0);
    // Fixed for the whole pass, as it decides the layout of `fds`: the eventfd is entry 0, the
    // listener entry 1 when accepting, connections after them. `now` moves on after poll(), so
    // asking again could give another answer.
    const bool acceptNow = !stopping && now >= acceptPausedUntil;
    if (acceptNow) {
      fds.push_back({_listenFd, POLLIN, 0});
      ids.push_back(0);
    } else if (!stopping) {
      next = std::min(next, acceptPausedUntil);
    }
    for (auto& [id, cp] : connections) {
      Connection& c = *cp;
      short events = 0;
      if (c.phase == Connection::Phase::Reading || c.phase == Connection::Phase::Draining) events |= POLLIN;
      if (c.outAt < c.out.size()) events |= POLLOUT;
      // A connection being handled with nothing to send is left out: poll() reports hang-ups even
      // when no events are asked for, and would return at once again and again.
      if (events == 0) continue;
      fds.push_back({c.fd, events, 0});
      ids.push_back(id);
    }
    // The cast rounds down, so one is added: 2.4 ms left waits 3 ms rather than waking just before
    // the deadline.
    auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
    int ready = poll(fds.data(), fds.size(), static_cast<int>(std::clamp<int64_t>(waitMs, 0, 1000)));
    if (ready < 0 && errno != EINTR) break;
    now = Clock::now();
    if (fds[0].revents & POLLIN) {
      // Reading resets the counter; otherwise poll() would keep returning at once. Several
      // wake-ups merge into one read.
      uint64_t count;
      [[maybe_unused]] auto got = read(_wakeFd, &count, sizeof count);
    }

    if (acceptNow && (fds[1].revents & POLLIN)) {
      // A burst of clients is taken 64 at a time so that open connections get their turn; the rest
      // stay queued and the listener stays readable.
      for (int i = 0; i < 64; ++i) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int fd = accept4(_listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
          // Out of descriptors: wait a moment rather than spin on a connection that stays queued.
          if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            acceptPausedUntil = now + std::chrono::milliseconds(100);
          break;
        }
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        const uint32_t address = peer.sin_addr.s_addr;
        auto count = perAddress.find(address);
        const size_t fromThere = count == perAddress.end() ? 0 : count->second;
        // With the default of 16 per address, the 17th is refused. No Connection is made for it,
        // so it takes no slot and its answer gets a single, non-blocking send.
        if (connections.size() >= o.maxConnections || fromThere >= o.maxConnectionsPerAddress) {
          const std::string why =
              connections.size() >= o.maxConnections
                  ? fmt::format("the service holds its most connections ({}); try again shortly", o.maxConnections)
                  : fmt::format("{} connections from {} are open, the most one address may hold",
                                o.maxConnectionsPerAddress, text);
          HttpResponse response = _handlers.refusal(503, why);
          response.headers.emplace_back("Retry-After", "1");
          std::string bytes = Serialize(response, true, false);
          [[maybe_unused]] auto sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          close(fd);
          LogRefusal(fmt::format("{}: refused, {}", text, response.summary));
          std::lock_guard lock(_statsMutex);
          ++_stats.refused;
          ++_stats.connectionsRefused;
          continue;
        }
        int one = 1;
        // Sends small answers at once instead of holding them back to be merged with later data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>(o.limits);
        const uint64_t id = nextId++;
        c->id = id;
        c->fd = fd;
        c->address = address;
        c->remote = text;
        waitForRequest(*c, now);
        // Counted together with the insertion; closeConnection takes both back.
        ++perAddress[address];
        connections.emplace(id, std::move(c));
      }
    }

    for (size_t i = acceptNow ? 2 : 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const uint64_t id = ids[i];
      auto it = connections.find(id);
      if (it == connections.end()) continue;
      Connection& c = *it->second;
      bool gone = false;
      if (fds[i].revents & POLLOUT) {
        while (c.outAt < c.out.size()) {
          // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
          // would end the process. A full socket buffer leaves the rest for the next POLLOUT.
          ssize_t n = send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
          if (n > 0) {
            c.outAt += static_cast<size_t>(n);
          } else {
            gone = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            break;
          }
        }
        if (c.outAt == c.out.size()) {
          c.out.clear();
          c.outAt = 0;
          if (c.phase == Connection::Phase::Writing) {
            release(c);
            if (c.closeAfterWrite) {
              c.phase = Connection::Phase::Draining;
              c.phaseDeadline = now + kDrainTime;
            } else {
              waitForRequest(c, now);
              // Moved to a local first, because take() may assign to c.pending while still reading
              // from the data it was given.
              std::string pending = std::move(c.pending);
              c.pending.clear();
              take(c, pending.data(), pending.size(), now);
            }
          }
          if (c.phase == Connection::Phase::Draining && !c.shutDown) {
            shutdown(c.fd, SHUT_WR);
            c.shutDown = true;
          }
        }
      }
      // Hang-ups and errors go through recv() too, whose result then closes the connection.
      if (!gone && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
          (c.phase == Connection::Phase::Reading || c.phase == Connection::Phase::Draining)) {
        // Four chunks, 256 KiB, are enough to end a connection's turn, so a fast sender cannot
        // keep the loop from the others.
        for (size_t total = 0; total < 4 * kReadChunk;) {
          ssize_t n = recv(c.fd, buffer.data(), buffer.size(), 0);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            gone = true;
            break;
          }
          if (n < 0) break;
          total += static_cast<size_t>(n);
          if (c.phase == Connection::Phase::Draining) {
            c.drained += static_cast<size_t>(n);
            if (c.drained > kDrainBytes) gone = true;
            if (gone) break;
            continue;
          }
          c.lastReceived = now;
          take(c, buffer.data(), static_cast<size_t>(n), now);
          // Further input stays in the kernel until the answer is out, so `pending` cannot grow
          // and TCP slows the sender. A client that closes its sending side after a full request
          // still gets its answer.
          if (c.phase != Connection::Phase::Reading) break;
        }
      }
      // Last, since closing destroys `c`.
      if (gone) closeConnection(id);
    }
    std::lock_guard lock(_statsMutex);
    _stats.openConnections = connections.size();
  }
  // Connections are left here when poll() failed. The iterator moves on before closeConnection
  // erases the entry it pointed to.
  for (auto it = connections.begin(); it != connections.end();) closeConnection((it++)->first);
  if (_listenFd >= 0) close(_listenFd);
  _listenFd = -1;
}

}  // namespace arplatform::localization

// Helpers shared by the networking tests: temporary directories, bounded pump loops, log
// capture and child processes with line-based pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "arplatform/net/networking_service.h"
#include "engine/core/log.h"

namespace arplatform::net::testing {

// A UDP port on 127.0.0.1 that nothing listens on now (bound, read and closed again): for a
// relay to bind next, or for a client that must find nobody there.
uint16_t UnusedUdpPort();

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return _path; }
  std::string File(const std::string& name) const { return (_path / name).string(); }

 private:
  std::filesystem::path _path;
};

// Pumps every service (a frame each round, 1 ms apart) until `done` or the timeout; returns done().
bool PumpUntil(std::initializer_list<NetworkingService*> services, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
// Pumps exactly `frames` rounds without waiting.
void PumpFrames(std::initializer_list<NetworkingService*> services, int frames);

// Collects the lines written to a log; safe when the log is written from another thread.
class LogCapture {
 public:
  explicit LogCapture(engine::Log& log);
  std::vector<std::string> Lines() const;
  bool Contains(const std::string& fragment) const;
  size_t Count(const std::string& fragment) const;
  // Waits until a line contains `fragment`.
  bool WaitFor(const std::string& fragment, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;

 private:
  mutable std::mutex _mutex;
  std::vector<std::string> _lines;
  engine::Subscription _subscription;
};

// A child process with its standard input and output connected to pipes.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return _pid > 0; }
  void WriteLine(const std::string& line);
  // Reads lines of the child's standard output and error until one starts with `prefix`, a log
  // line's time stamp ("2027-01-04T23:59:12.345Z ") left aside; returns it without the stamp, or
  // "" on timeout or end of output.
  std::string WaitForLine(const std::string& prefix,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  const std::vector<std::string>& Lines() const { return _lines; }
  void Signal(int signal);
  // Waits for the child to end; its exit status, or -1 on timeout (the child is then killed).
  int Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

 private:
  pid_t _pid = -1;
  int _stdin = -1;
  int _stdout = -1;
  std::string _buffer;
  std::vector<std::string> _lines;
  size_t _next = 0;  // first line not yet returned by WaitForLine
};

}  // namespace arplatform::net::testing

/*
 * Keeps tests from hanging: the pump loop, the log wait and the child-process waits run against a
 * steady-clock deadline and report failure when it passes. A child is spawned with one pipe for
 * its input and one for its output and error text, which is split into lines and handed out
 * through a cursor that only moves forward. Captured log lines sit behind a mutex; a child process
 * object has no lock, so its calls belong on one thread.
 */
#include "arplatform/net/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace arplatform::net::testing {

uint16_t UnusedUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero, so the kernel picks a free one, which getsockname then reads back.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TempDir::TempDir() {
  // mkdtemp replaces the six X in place, hence the writable string; if it fails, the path stays
  // empty and the destructor removes nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "torv-net-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) _path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
}

bool PumpUntil(std::initializer_list<NetworkingService*> services, const std::function<bool()>& done,
               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (auto* s : services) s->Pump();
    if (done()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void PumpFrames(std::initializer_list<NetworkingService*> services, int frames) {
  for (int i = 0; i < frames; ++i)
    for (auto* s : services) s->Pump();
}

LogCapture::LogCapture(engine::Log& log) {
  _subscription = log.logMessageReceived().Subscribe([this](const std::string& m, const std::string&, engine::LogType) {
    std::lock_guard lock(_mutex);
    _lines.push_back(m);
  });
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard lock(_mutex);
  return _lines;
}

bool LogCapture::Contains(const std::string& fragment) const { return Count(fragment) > 0; }

size_t LogCapture::Count(const std::string& fragment) const {
  std::lock_guard lock(_mutex);
  size_t n = 0;
  for (const auto& l : _lines) n += l.find(fragment) != std::string::npos ? 1 : 0;
  return n;
}

bool LogCapture::WaitFor(const std::string& fragment, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Contains(fragment)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int in[2], out[2];
  // Close-on-exec keeps the pipes' original descriptors out of the child; the copies made by dup2
  // below stay open in it.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // args[0] is used as a path, with no search of PATH, so argv must not be empty.
  if (posix_spawn(&_pid, args[0], &actions, nullptr, args.data(), environ) != 0) _pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // If the parent kept this end open, reading would never reach end of output after the child
  // exits.
  close(out[1]);
  _stdin = in[1];
  _stdout = out[0];
  // Makes a write to an ended child return an error, on which WriteLine relies, instead of killing
  // the whole test process.
  signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  if (_pid > 0) {
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
  }
  if (_stdin >= 0) close(_stdin);
  if (_stdout >= 0) close(_stdout);
}

void ChildProcess::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  if (_stdin >= 0 && write(_stdin, text.data(), text.size()) < 0) {
    close(_stdin);
    _stdin = -1;
  }
}

std::string ChildProcess::WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Lines passed over are used up too, so a later call cannot find them, though Lines() still
    // has them.
    for (; _next < _lines.size(); ++_next) {
      std::string line = _lines[_next];
      // The servers stamp their log lines: "YYYY-MM-DDTHH:MM:SS.mmmZ ".
      if (line.size() > 25 && line[4] == '-' && line[10] == 'T' && line[23] == 'Z' && line[24] == ' ')
        line.erase(0, 25);
      if (line.rfind(prefix, 0) == 0) {
        ++_next;
        return line;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || _stdout < 0) return "";
    pollfd fd{_stdout, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(_stdout, chunk, sizeof chunk);
    // End of output or an error: the next round finds the descriptor closed and returns an empty
    // string.
    if (n <= 0) {
      close(_stdout);
      _stdout = -1;
      continue;
    }
    _buffer.append(chunk, static_cast<size_t>(n));
    // An unfinished line waits in the buffer: "rea" followed by "dy" and a newline yields "ready".
    for (size_t nl; (nl = _buffer.find('\n')) != std::string::npos;) {
      _lines.push_back(_buffer.substr(0, nl));
      _buffer.erase(0, nl + 1);
    }
  }
}

void ChildProcess::Signal(int signal) {
  if (_pid > 0) kill(_pid, signal);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (_pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(_pid, &status, WNOHANG);
    if (r == _pid) {
      // Once the child is reaped its number may be reused, so nothing may signal it any more; a
      // second Wait returns -1.
      _pid = -1;
      // A death by signal is reported as a shell does it: SIGKILL, 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
      _pid = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace arplatform::net::testing

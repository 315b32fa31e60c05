/*
 * Blocks SIGINT and SIGTERM for the object's lifetime and collects them synchronously in Wait, in
 * 200 ms steps.
 */
#include "engine/core/stop_signals.h"

#include <pthread.h>

#include <ctime>

namespace engine {

StopSignals::StopSignals() {
  sigemptyset(&_signals);
  sigaddset(&_signals, SIGINT);
  sigaddset(&_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &_signals, &_previous);
}

StopSignals::~StopSignals() { pthread_sigmask(SIG_SETMASK, &_previous, nullptr); }

int StopSignals::Wait(const std::function<bool()>& finished) const {
  const timespec step{0, 200 * 1000 * 1000};
  for (;;) {
    if (finished && finished()) return 0;
    // On a timeout this returns -1, and the loop goes round to ask `finished` again.
    const int signal = sigtimedwait(&_signals, nullptr, &step);
    if (signal == SIGINT || signal == SIGTERM) return signal;
  }
}

}  // namespace engine

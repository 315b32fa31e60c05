// StopSignals: how a long-running command (the relay, the positioning service) waits for
// SIGINT or SIGTERM. Constructing it blocks both signals in the calling thread, and threads
// started afterwards inherit that mask, so a signal never interrupts a worker mid-way; Wait
// takes them. The destructor restores the thread's previous mask. Create it before starting the
// service's threads.
//
//   StopSignals stop;
//   relay.Start(error);
//   stop.Wait([&] { return !relay.Running(); });   // until a signal, or the relay ends by itself
//   relay.Stop();
#pragma once

#include <csignal>
#include <functional>

namespace engine {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Returns the signal taken (SIGINT or SIGTERM), or 0 once `finished` (checked every 200 ms)
  // returns true. Without `finished`, waits for a signal.
  int Wait(const std::function<bool()>& finished = {}) const;

 private:
  sigset_t _signals;
  sigset_t _previous;
};

}  // namespace engine

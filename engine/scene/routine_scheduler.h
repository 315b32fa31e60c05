// Runs the routines of one Application. Routines are resumed in the order they were started;
// a child started by `co_await` runs at once up to its first wait, and its parent resumes on the
// scheduler pass after the child finishes.
#pragma once

#include <functional>
#include <vector>

#include "engine/scene/routine.h"

namespace engine {

class RoutineScheduler {
 public:
  explicit RoutineScheduler(std::function<double()> clock, std::function<int64_t()> frame)
      : _clock(std::move(clock)), _frame(std::move(frame)) {}
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Starts `routine` for `owner` (any tag, usually the component) and runs it to its first wait.
  RoutineHandle Start(Routine routine, const void* owner);
  void Stop(RoutineHandle handle);
  void StopAll(const void* owner);
  // Resumes every routine whose wait is over; called once per frame.
  void ResumeReady();
  bool IsRunning(RoutineHandle handle) const;
  size_t count() const { return _entries.size(); }

  double now() const { return _clock(); }
  int64_t frame() const { return _frame(); }
  // Used by child awaits: adopts a child routine (started at once) under the same owner.
  void AdoptChild(Routine::Handle child, const void* owner);
  const void* currentOwner() const { return _currentOwner; }

 private:
  struct Entry {
    uint64_t id;
    Routine::Handle handle;
    const void* owner;
  };
  // Resumes one step; false when the routine finished, failed or was stopped (and is destroyed).
  bool RunStep(Entry& e);
  void StopWhere(const std::function<bool(const Entry&)>& match);
  bool IsOnStack(uint64_t id) const;
  void Collect();

  std::function<double()> _clock;
  std::function<int64_t()> _frame;
  std::vector<Entry> _entries;
  std::vector<Entry> _adding;
  uint64_t _nextId = 0;
  const void* _currentOwner = nullptr;
  int _depth = 0;
  uint64_t _runningId = 0;
  std::vector<uint64_t> _stopAfterRun;
};

}  // namespace engine

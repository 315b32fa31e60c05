/*
 * Runs coroutines step by step: each co_await records in the promise what to wait for, and
 * ResumeReady resumes the entries whose wait is over. RunStep does every resume and destroys a
 * routine that has ended. While the depth is above zero, new routines are held in _adding; Collect
 * later moves them to _entries and drops the cleared ones.
 */
#include "engine/scene/routine_scheduler.h"

#include <algorithm>

namespace engine {

std::suspend_always Routine::promise_type::await_transform(NextFrame) {
  wait = WaitKind::NextFrame;
  frameQueued = scheduler ? scheduler->frame() : 0;
  return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitForSeconds w) {
  wait = WaitKind::Seconds;
  // At time 2.0 a wait of 0.5 gives 2.5. The frame number is kept as well, so a wait of 0 seconds
  // still lasts until a later frame.
  resumeAt = (scheduler ? scheduler->now() : 0.0) + static_cast<double>(w.seconds);
  frameQueued = scheduler ? scheduler->frame() : 0;
  return {};
}

std::suspend_always Routine::promise_type::await_transform(Routine child) {
  Routine::Handle h = child.Release();
  if (!h || scheduler == nullptr) {
    wait = WaitKind::NextFrame;
    return {};
  }
  wait = WaitKind::Child;
  // Taken before AdoptChild, which runs the child's first step and destroys its promise if it
  // finishes there. The shared flag outlives the promise, so the parent still sees true.
  childDone = h.promise().done;
  scheduler->AdoptChild(h, scheduler->currentOwner());
  return {};
}

RoutineScheduler::~RoutineScheduler() {
  for (auto& e : _entries) e.handle.destroy();
  for (auto& e : _adding) e.handle.destroy();
}

RoutineHandle RoutineScheduler::Start(Routine routine, const void* owner) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  Entry e{++_nextId, h, owner};
  h.promise().scheduler = this;
  if (RunStep(e)) (_depth > 0 ? _adding : _entries).push_back(e);
  if (_depth == 0) Collect();  // children it started join after it
  return {e.id};
}

void RoutineScheduler::AdoptChild(Routine::Handle child, const void* owner) {
  Entry e{++_nextId, child, owner};
  child.promise().scheduler = this;
  if (RunStep(e)) _adding.push_back(e);
}

// Returns false once the coroutine is destroyed. The owner and running id are saved and restored
// because steps nest when a body starts or awaits another routine.
bool RoutineScheduler::RunStep(Entry& e) {
  const void* previousOwner = _currentOwner;
  uint64_t previousRunning = _runningId;
  _currentOwner = e.owner;
  _runningId = e.id;
  ++_depth;
  e.handle.promise().wait = Routine::WaitKind::None;
  e.handle.resume();
  --_depth;
  _currentOwner = previousOwner;
  _runningId = previousRunning;
  // Read before destroy, since the error lives in the coroutine's own promise.
  std::exception_ptr err = e.handle.promise().error;
  bool stopped = std::erase(_stopAfterRun, e.id) > 0;
  if (err || stopped || e.handle.done()) {
    e.handle.destroy();
    e.handle = {};
    if (err) std::rethrow_exception(err);
    return false;
  }
  return true;
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  StopWhere([&](const Entry& e) { return e.id == handle.id; });
}

void RoutineScheduler::StopAll(const void* owner) {
  StopWhere([&](const Entry& e) { return e.owner == owner; });
}

void RoutineScheduler::StopWhere(const std::function<bool(const Entry&)>& match) {
  for (auto* list : {&_entries, &_adding})
    for (auto& e : *list) {
      if (!e.handle || !match(e)) continue;
      if (IsOnStack(e.id)) {
        _stopAfterRun.push_back(e.id);  // destroyed once it suspends
      } else {
        e.handle.destroy();
        // Only the handle is cleared; the entry stays, because ResumeReady may be walking this
        // list by index.
        e.handle = {};
      }
    }
  if (_depth == 0) Collect();
}

bool RoutineScheduler::IsOnStack(uint64_t id) const {
  // Only the running routine (and parents awaiting a just-started child) can be on the stack;
  // the running id covers the case a body stops itself.
  return id == _runningId;
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  for (const auto* list : {&_entries, &_adding})
    for (const auto& e : *list)
      if (e.id == handle.id && e.handle) return true;
  return false;
}

void RoutineScheduler::ResumeReady() {
  const double t = now();
  const int64_t f = frame();
  // Keeps Start and Stop from resizing _entries during the loop.
  ++_depth;
  struct DepthGuard {
    RoutineScheduler* s;
    ~DepthGuard() {
      --s->_depth;
      s->Collect();
    }
  } guard{this};
  for (size_t i = 0; i < _entries.size(); ++i) {
    if (!_entries[i].handle) continue;
    auto& p = _entries[i].handle.promise();
    bool ready = false;
    switch (p.wait) {
      case Routine::WaitKind::None: ready = true; break;
      case Routine::WaitKind::NextFrame: ready = f > p.frameQueued; break;
      case Routine::WaitKind::Seconds: ready = f > p.frameQueued && t >= p.resumeAt; break;
      case Routine::WaitKind::Child: ready = p.childDone && *p.childDone; break;
    }
    if (!ready) continue;
    p.childDone.reset();
    // RunStep clears the handle in this copy only, so the list's entry must be cleared below, also
    // on an exception. Otherwise a destroyed coroutine would be resumed or destroyed again.
    Entry e = _entries[i];
    bool alive = false;
    try {
      alive = RunStep(e);
    } catch (...) {
      _entries[i].handle = {};
      throw;
    }
    if (!alive) _entries[i].handle = {};
  }
}

void RoutineScheduler::Collect() {
  for (auto& e : _adding) _entries.push_back(e);
  _adding.clear();
  std::erase_if(_entries, [](const Entry& e) { return !e.handle; });
}

}  // namespace engine

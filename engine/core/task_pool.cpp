/*
 * Runs submitted jobs on workers that share one queue, and splits loops into chunks. A job moves
 * once from Queued through Running to Done, and the compare-exchange that leaves Queued decides
 * whether a worker, a waiter or a canceller gets it, so a job may be finished while the queue
 * still holds it. ParallelFor queues helpers on the same path and joins in itself; they share a
 * ForState, whose counters hand out the chunks and tell when the last one is done.
 */
#include "engine/core/task_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <csignal>

namespace engine {

namespace detail {

bool TaskJob::TryRun() {
  int expected = Queued;
  if (!state.compare_exchange_strong(expected, Running, std::memory_order_acq_rel)) return false;
  Run();
  state.store(Done, std::memory_order_release);
  state.notify_all();
  return true;
}

bool TaskJob::TryCancel() {
  int expected = Queued;
  // Passes through Running so that nobody sees Done before Drop has stored the error that Get
  // throws.
  if (!state.compare_exchange_strong(expected, Running, std::memory_order_acq_rel)) return false;
  Drop();
  state.store(Done, std::memory_order_release);
  state.notify_all();
  return true;
}

void TaskJob::WaitDone() const {
  // wait returns on any change from s, such as Queued to Running, so the state is read again until
  // it is Done.
  for (int s = state.load(std::memory_order_acquire); s != Done; s = state.load(std::memory_order_acquire))
    state.wait(s, std::memory_order_acquire);
}

}  // namespace detail

namespace {

// The worker a thread is, if any: its pool and index.
thread_local const TaskPool* t_pool = nullptr;
thread_local int t_workerIndex = 0;

// The shared state of one ParallelFor. Helpers hold it past the call's return, so the body is
// touched only by whoever claimed a chunk below `chunks`, which the caller waits for.
struct ForState {
  int count = 0, grain = 1, chunks = 0;
  const std::function<void(int, int)>* body = nullptr;
  std::atomic<int> next{0};
  std::atomic<int> finished{0};
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  std::exception_ptr error;

  void RunChunks() {
    for (;;) {
      const int k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= chunks) return;
      // After a failure the remaining chunks are still claimed and counted, without calling the
      // body; otherwise finished would never reach chunks and the caller would wait forever.
      if (!failed.load(std::memory_order_relaxed)) {
        try {
          (*body)(k * grain, std::min(count, (k + 1) * grain));
        } catch (...) {
          std::lock_guard lock(errorMutex);
          if (!error) error = std::current_exception();
          failed.store(true, std::memory_order_relaxed);
        }
      }
      if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) finished.notify_all();
    }
  }
};

}  // namespace

TaskPool::TaskPool(int threads) : _threads(std::clamp(threads, 1, kMaxThreads)) {}

TaskPool::~TaskPool() {
  {
    // Set under the lock: a worker between testing the condition and going to sleep could
    // otherwise miss the wake and never be joined.
    std::lock_guard lock(_mutex);
    _quit = true;
  }
  _wake.notify_all();
  for (auto& w : _workers) w.join();
}

int TaskPool::MachineThreadCount() {
  int n = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, 16);
}

TaskPool& TaskPool::Inline() {
  static TaskPool pool(1);
  return pool;
}

int TaskPool::startedWorkers() const { return _startedWorkers.load(std::memory_order_acquire); }

int TaskPool::CurrentWorkerIndex() const { return t_pool == this ? t_workerIndex : 0; }

void TaskPool::StartWorkers() {
  // Workers leave the asynchronous signals to the program's own threads (a server's StopSignals
  // takes SIGINT and SIGTERM on its main thread); faults still reach the thread that made them.
  sigset_t blocked, previous;
  sigfillset(&blocked);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&blocked, s);
  // New threads inherit the mask, so it is set before they start and restored after.
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  _workers.reserve(_threads - 1);
  for (int i = 1; i < _threads; ++i) _workers.emplace_back([this, i] { WorkerLoop(i); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  _startedWorkers.store(_threads - 1, std::memory_order_release);
}

void TaskPool::Enqueue(std::shared_ptr<detail::TaskJob> job) {
  if (_threads == 1) {
    job->TryRun();
    return;
  }
  std::call_once(_started, [this] { StartWorkers(); });
  {
    std::lock_guard lock(_mutex);
    _queue.push_back(std::move(job));
  }
  _wake.notify_one();
}

void TaskPool::WorkerLoop(int index) {
  t_pool = this;
  t_workerIndex = index;
  for (;;) {
    std::shared_ptr<detail::TaskJob> job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _quit || !_queue.empty(); });
      // Woken by _quit, a worker still empties the queue before it leaves.
      if (_queue.empty()) return;
      job = std::move(_queue.front());
      _queue.pop_front();
    }
    job->TryRun();
  }
}

void TaskPool::ParallelFor(int count, int grain, const std::function<void(int begin, int end)>& body) {
  if (count <= 0) return;
  grain = std::max(grain, 1);
  // Rounds up without count + grain - 1, which could overflow: 100 by 7 gives 14 + 1 = 15, the
  // last chunk being [98, 100).
  const int chunks = count / grain + (count % grain != 0 ? 1 : 0);
  if (_threads == 1 || chunks == 1) {
    for (int k = 0; k < chunks; ++k) body(k * grain, std::min(count, (k + 1) * grain));
    return;
  }
  auto state = std::make_shared<ForState>();
  state->count = count;
  state->grain = grain;
  state->chunks = chunks;
  state->body = &body;
  // The caller takes chunks too, so one helper fewer than the chunks is enough: 4 threads and 15
  // chunks give min(3, 14) = 3.
  const int helpers = std::min(_threads - 1, chunks - 1);
  for (int i = 0; i < helpers; ++i) Submit([state] { state->RunChunks(); });
  state->RunChunks();
  for (int f = state->finished.load(std::memory_order_acquire); f < chunks;
       f = state->finished.load(std::memory_order_acquire))
    state->finished.wait(f, std::memory_order_acquire);
  if (state->error) std::rethrow_exception(state->error);
}

}  // namespace engine

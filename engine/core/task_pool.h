// TaskPool: the program's worker threads. One pool serves a whole process: the host (the `torv`
// program, the window, a test fixture, a benchmark) makes it, hands it to every Application and
// server it runs, and every module that works in parallel takes its threads from it, so the number
// of threads is bounded by one setting whatever runs at once.
//
// `threads` counts every thread doing the program's work, the calling one included: a pool of N
// starts N - 1 workers (on first use, and never more). A pool of 1 has no workers: a submitted
// task runs at once on the submitting thread and ParallelFor runs its chunks in order there.
//
// Waiting never deadlocks and never needs a free worker: Task::Get runs a task that no worker has
// started yet on the waiting thread, and the thread calling ParallelFor takes chunks itself until
// none are left, so a pool whose workers are all busy (or blocked on a socket) only runs slower.
// Workers block the asynchronous signals (SIGINT, SIGTERM, ...), which the program's own threads
// take. Results never depend on the thread count as long as the chunks of a ParallelFor write
// disjoint outputs.
//
//   engine::TaskPool pool(engine::TaskPool::MachineThreadCount());
//   auto task = pool.Submit([&] { return Detect(image); });   // runs on a worker
//   pool.ParallelFor(rows, 8, [&](int begin, int end) { CastRows(begin, end); });
//   auto found = task.Get();                                    // waits, or runs it here
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class TaskPool;

namespace detail {

// A queued piece of work; whoever moves `state` from Queued to Running runs it, once.
struct TaskJob {
  enum State : int { Queued, Running, Done };
  std::atomic<int> state{Queued};
  virtual ~TaskJob() = default;
  virtual void Run() = 0;
  // Runs the job here when nobody has started it; true when this call ran it.
  bool TryRun();
  // Marks the job done without running it when nobody has started it; true then.
  bool TryCancel();
  virtual void Drop() = 0;
  void WaitDone() const;
};

template <typename T>
struct TypedTaskJob final : TaskJob {
  std::function<T()> fn;
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
  void Run() override {
    try {
      if constexpr (std::is_void_v<T>)
        fn();
      else
        value.emplace(fn());
    } catch (...) {
      error = std::current_exception();
    }
    fn = nullptr;  // what the work held goes with it, not with the last handle
  }
  void Drop() override {
    fn = nullptr;
    error = std::make_exception_ptr(std::logic_error("the task was cancelled before it ran"));
  }
};

}  // namespace detail

// The handle of a submitted task. Get may be called once; a handle destroyed before the task ran
// leaves the task queued (it still runs).
template <typename T>
class Task {
 public:
  Task() = default;
  bool valid() const { return _job != nullptr; }
  // Whether the task has finished (with a value or an exception).
  bool Ready() const { return _job && _job->state.load(std::memory_order_acquire) == detail::TaskJob::Done; }
  // Waits for the task (running it here if no worker has started it).
  void Wait() const {
    if (_job && !_job->TryRun()) _job->WaitDone();
  }
  // Takes the task off the queue when nobody has started it: true then, and it never runs (Get
  // throws std::logic_error). False once it runs or has run.
  bool Cancel() { return _job && _job->TryCancel(); }
  // Waits, then returns the task's value or rethrows its exception.
  T Get() {
    Wait();
    auto job = std::move(_job);
    if (job->error) std::rethrow_exception(job->error);
    if constexpr (!std::is_void_v<T>) return std::move(*job->value);
  }

 private:
  friend class TaskPool;
  explicit Task(std::shared_ptr<detail::TypedTaskJob<T>> job) : _job(std::move(job)) {}
  std::shared_ptr<detail::TypedTaskJob<T>> _job;
};

class TaskPool {
 public:
  // `threads` in 1..kMaxThreads (clamped).
  explicit TaskPool(int threads);
  // Runs the tasks still queued, then joins the workers.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  static constexpr int kMaxThreads = 256;
  // This machine's hardware threads, at most 16 (the program's parallel work, camera pictures of
  // a few hundred rows, gains nothing past that), at least 1.
  static int MachineThreadCount();
  // A pool of one, for code that is handed no pool: everything runs on the calling thread.
  static TaskPool& Inline();

  int threadCount() const { return _threads; }
  // Workers started so far (0 until the first task).
  int startedWorkers() const;
  // The index of the worker running the caller, 1..threadCount()-1; 0 on any other thread.
  int CurrentWorkerIndex() const;

  template <typename F>
  auto Submit(F&& fn) -> Task<std::invoke_result_t<std::decay_t<F>&>> {
    using T = std::invoke_result_t<std::decay_t<F>&>;
    auto job = std::make_shared<detail::TypedTaskJob<T>>();
    job->fn = std::forward<F>(fn);
    Enqueue(job);
    return Task<T>(std::move(job));
  }

  // Calls body(begin, end) for the chunks [k·grain, min((k+1)·grain, count)) of [0, count), on
  // the workers and the calling thread, and returns when every chunk is done. An exception from a
  // chunk is rethrown here (the first one thrown) once the chunks running have finished; chunks
  // not yet started are skipped. Safe to call from inside a task or another ParallelFor.
  void ParallelFor(int count, int grain, const std::function<void(int begin, int end)>& body);

 private:
  void Enqueue(std::shared_ptr<detail::TaskJob> job);
  void StartWorkers();
  void WorkerLoop(int index);

  const int _threads;
  std::once_flag _started;
  std::vector<std::thread> _workers;
  std::atomic<int> _startedWorkers{0};
  mutable std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::shared_ptr<detail::TaskJob>> _queue;
  bool _quit = false;
};

}  // namespace engine

/*
 * Exercises the pool through its public calls: chunk coverage, where work runs, how many workers
 * start, how errors travel, cancelling, nesting, shutdown and signal masks. Where timing would
 * decide which thread runs a task, the tests either allow for both outcomes or force one with
 * promises.
 */
#include "engine/core/task_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>

namespace engine {
namespace {

TEST(TaskPool, ParallelForCoversEveryIndexOnceInWholeChunks) {
  struct Case {
    int threads, count, grain;
  };
  // Covers a ragged last chunk (100 by 7), a count below the grain, an empty range, many more
  // chunks than threads, a grain of 0 that counts as 1, and a single exact chunk.
  for (Case c : {Case{1, 100, 7}, Case{4, 100, 7}, Case{4, 3, 10}, Case{4, 0, 5}, Case{3, 1000, 1}, Case{8, 64, 0},
                 Case{2, 17, 17}}) {
    TaskPool pool(c.threads);
    std::vector<std::atomic<int>> hits(c.count);
    std::mutex m;
    std::vector<std::pair<int, int>> chunks;
    pool.ParallelFor(c.count, c.grain, [&](int begin, int end) {
      for (int i = begin; i < end; ++i) hits[i].fetch_add(1);
      std::lock_guard lock(m);
      chunks.emplace_back(begin, end);
    });
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(hits[i].load(), 1) << c.threads << " threads, index " << i;
    const int grain = std::max(c.grain, 1);
    EXPECT_EQ(static_cast<int>(chunks.size()), (c.count + grain - 1) / grain);
    for (auto [begin, end] : chunks) {
      EXPECT_EQ(begin % grain, 0);
      EXPECT_EQ(end, std::min(c.count, begin + grain));
    }
  }
}

TEST(TaskPool, PoolOfOneRunsEverythingOnTheCallingThread) {
  TaskPool pool(1);
  const auto self = std::this_thread::get_id();
  auto task = pool.Submit([] { return std::this_thread::get_id(); });
  EXPECT_TRUE(task.Ready());  // ran at once
  EXPECT_EQ(task.Get(), self);
  std::set<std::thread::id> ran;
  pool.ParallelFor(10, 1, [&](int, int) { ran.insert(std::this_thread::get_id()); });
  EXPECT_EQ(ran, std::set<std::thread::id>{self});
  EXPECT_EQ(pool.startedWorkers(), 0);
  EXPECT_EQ(TaskPool::Inline().threadCount(), 1);
}

TEST(TaskPool, StartsItsWorkersOnceAndNoMore) {
  TaskPool pool(4);
  EXPECT_EQ(pool.startedWorkers(), 0);
  std::mutex m;
  std::set<std::thread::id> ran;
  std::vector<Task<int>> tasks;
  for (int i = 0; i < 200; ++i)
    tasks.push_back(pool.Submit([&, i] {
      EXPECT_GE(pool.CurrentWorkerIndex(), 0);
      std::lock_guard lock(m);
      ran.insert(std::this_thread::get_id());
      return i * i;
    }));
  // Reading by index shows that each handle keeps its own task's value, whatever order the tasks
  // ran in.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(tasks[i].Get(), i * i);
  pool.ParallelFor(1000, 1, [](int, int) {});
  EXPECT_EQ(pool.startedWorkers(), 3);
  ran.erase(std::this_thread::get_id());  // Get may run a task that no worker had started
  EXPECT_LE(ran.size(), 3u);
  EXPECT_EQ(pool.CurrentWorkerIndex(), 0);
}

TEST(TaskPool, ExceptionsReachTheWaiter) {
  for (int threads : {1, 4}) {
    TaskPool pool(threads);
    auto task = pool.Submit([]() -> int { throw std::runtime_error("task failed"); });
    EXPECT_THROW(
        {
          try {
            task.Get();
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "task failed");
            // Thrown on so that EXPECT_THROW can check the type once the text is checked.
            throw;
          }
        },
        std::runtime_error);
    std::atomic<int> running{0}, maxRunning{0};
    EXPECT_THROW(pool.ParallelFor(64, 1,
                                  [&](int begin, int) {
                                    running.fetch_add(1);
                                    // With a grain of 1 this is the sixth chunk. It leaves before
                                    // the decrement, so running must end at exactly 1; a chunk
                                    // still at work could push it higher.
                                    if (begin == 5) throw std::invalid_argument("chunk 5");
                                    running.fetch_sub(1);
                                  }),
                 std::invalid_argument);
    // Every chunk that started has finished (or thrown) when ParallelFor returns.
    EXPECT_EQ(running.load(), 1);
  }
}

TEST(TaskPool, WaitingNeverNeedsAFreeWorker) {
  // The only worker is held until the end; a task waited for and a ParallelFor both complete on
  // the waiting thread.
  auto pool = std::make_unique<TaskPool>(2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  auto blocker = pool->Submit([&] {
    holding.set_value();
    released.wait();
  });
  // From here on the worker is known to be inside the blocker, so whatever completes before the
  // release was run by this thread.
  holding.get_future().wait();
  auto queued = pool->Submit([] { return std::this_thread::get_id(); });
  EXPECT_EQ(queued.Get(), std::this_thread::get_id());
  int sum = 0;
  // The one helper stays queued while the blocker holds the worker, so a plain int is enough: 0 +
  // 1 + ... + 9 = 45.
  pool->ParallelFor(10, 1, [&](int begin, int) { sum += begin; });  // only this thread runs chunks
  EXPECT_EQ(sum, 45);
  // A task nobody has started can be taken back; one that ran cannot.
  std::atomic<bool> ran{false};
  auto cancelled = pool->Submit([&] { ran = true; });
  EXPECT_TRUE(cancelled.Cancel());
  EXPECT_TRUE(cancelled.Ready());
  EXPECT_THROW(cancelled.Get(), std::logic_error);
  // Must come before the reset: the destructor joins the worker, which waits for this promise.
  release.set_value();
  blocker.Wait();
  EXPECT_FALSE(blocker.Cancel());
  // The helper of the ParallelFor above may still be queued; it finds no chunk left and does not
  // touch the body, which is gone by now.
  pool.reset();  // runs what is queued
  EXPECT_FALSE(ran.load());
}

TEST(TaskPool, NestedParallelForsComplete) {
  TaskPool pool(3);
  std::atomic<int> total{0};
  pool.ParallelFor(8, 1, [&](int, int) {
    // All three threads may be inside an inner loop at once, yet each can run its own chunks, so
    // all 8 × 8 = 64 finish.
    pool.ParallelFor(8, 1, [&](int, int) { total.fetch_add(1); });
  });
  auto task = pool.Submit([&] {
    int inner = 0;
    // inner is a plain int added to from several threads, hence the atomic_ref; ParallelFor has
    // returned before it is read.
    pool.ParallelFor(4, 1, [&](int, int) { std::atomic_ref<int>(inner).fetch_add(1); });
    return inner;
  });
  EXPECT_EQ(task.Get(), 4);
  EXPECT_EQ(total.load(), 64);
}

TEST(TaskPool, DestructorRunsWhatIsQueued) {
  std::atomic<int> ran{0};
  {
    TaskPool pool(2);
    // The queue shares ownership of the jobs, so losing the handles cancels nothing, and the
    // pool's destructor at the end of this block waits for them.
    for (int i = 0; i < 50; ++i) pool.Submit([&] { ran.fetch_add(1); });  // handles dropped at once
  }
  EXPECT_EQ(ran.load(), 50);
}

TEST(TaskPool, WorkersBlockTerminationSignals) {
  TaskPool pool(2);
  // Read through a promise, not Get, so that the worker runs it rather than this thread.
  std::promise<sigset_t> workerMask;
  pool.Submit([&] {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    workerMask.set_value(now);
  });
  const sigset_t worker = workerMask.get_future().get();
  EXPECT_EQ(sigismember(&worker, SIGINT), 1);
  EXPECT_EQ(sigismember(&worker, SIGTERM), 1);
  EXPECT_EQ(sigismember(&worker, SIGSEGV), 0);
  sigset_t mine;
  pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_EQ(sigismember(&mine, SIGINT), 0);  // the caller's mask is left as it was
}

}  // namespace
}  // namespace engine

#include "arplatform/vision/opencv_threads.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <mutex>
#include <set>
#include <thread>

namespace arplatform::vision {
namespace {

// The threads that ran stripes of one cv::parallel_for_, each as the pool's worker index (0 for
// a thread that is not one of `pool`'s workers), and whether every index was covered once.
struct Loop {
  std::multiset<int> workers;
  std::set<std::thread::id> callerOrOther;
  bool covered = true;
};

Loop RunLoop(engine::TaskPool& pool) {
  Loop loop;
  std::mutex m;
  std::vector<int> hits(4000, 0);
  cv::parallel_for_(cv::Range(0, 4000), [&](const cv::Range& r) {
    for (int i = r.start; i < r.end; ++i) ++hits[i];
    std::lock_guard lock(m);
    int index = pool.CurrentWorkerIndex();
    loop.workers.insert(index);
    if (index == 0) loop.callerOrOther.insert(std::this_thread::get_id());
  }, 64);
  for (int h : hits) loop.covered = loop.covered && h == 1;
  return loop;
}

TEST(OpenCVThreads, OpenCVLoopsRunOnTheHostPoolOnly) {
  engine::TaskPool pool(3);
  {
    OpenCVThreads openCV(pool);
    EXPECT_EQ(OpenCVThreads::Current(), &pool);
    EXPECT_EQ(cv::getNumThreads(), 3);
    Loop loop = RunLoop(pool);
    EXPECT_TRUE(loop.covered);
    // Every stripe ran on the calling thread or on one of the pool's workers, never on a thread
    // of another pool.
    EXPECT_LE(loop.callerOrOther.size(), 1u);
    if (!loop.callerOrOther.empty()) {
      EXPECT_EQ(*loop.callerOrOther.begin(), std::this_thread::get_id());
    }
    EXPECT_EQ(pool.startedWorkers(), 2);

    engine::TaskPool one(1);
    {
      OpenCVThreads inner(one);
      EXPECT_EQ(cv::getNumThreads(), 1);
      EXPECT_EQ(OpenCVThreads::Current(), &one);
    }
    EXPECT_EQ(OpenCVThreads::Current(), &pool);
    EXPECT_EQ(cv::getNumThreads(), 3);
  }
  EXPECT_EQ(OpenCVThreads::Current(), nullptr);
  Loop alone = RunLoop(pool);
  EXPECT_TRUE(alone.covered);
  EXPECT_EQ(alone.callerOrOther, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(alone.workers, std::multiset<int>{0}) << "with no pool set, OpenCV's loops run in one piece, here";
}

}  // namespace
}  // namespace arplatform::vision

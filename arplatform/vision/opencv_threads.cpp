#include "arplatform/vision/opencv_threads.h"

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <atomic>
#include <memory>
#include <mutex>

namespace arplatform::vision {

namespace {

std::atomic<engine::TaskPool*> g_pool{nullptr};

// OpenCV's parallel_for_ backend: each of OpenCV's stripes is one chunk of a ParallelFor.
class PoolBackend final : public cv::parallel::ParallelForAPI {
 public:
  void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
    engine::TaskPool* pool = g_pool.load(std::memory_order_acquire);
    if (pool == nullptr) {
      body(0, tasks, data);
      return;
    }
    pool->ParallelFor(tasks, 1, [&](int begin, int end) { body(begin, end, data); });
  }
  int getThreadNum() const override {
    engine::TaskPool* pool = g_pool.load(std::memory_order_acquire);
    return pool ? pool->CurrentWorkerIndex() : 0;
  }
  int getNumThreads() const override {
    engine::TaskPool* pool = g_pool.load(std::memory_order_acquire);
    return pool ? pool->threadCount() : 1;
  }
  // The pool's size is the host's to choose; OpenCV is told it rather than asked.
  int setNumThreads(int) override { return getNumThreads(); }
  const char* getName() const override { return "torv task pool"; }
};

void InstallBackend() {
  static std::once_flag installed;
  // OpenCV's own thread count is not carried over: the pool's is set right after.
  std::call_once(installed, [] { cv::parallel::setParallelForBackend(std::make_shared<PoolBackend>(), false); });
}

}  // namespace

OpenCVThreads::OpenCVThreads(engine::TaskPool& tasks) : _previous(g_pool.load()) {
  InstallBackend();
  g_pool.store(&tasks, std::memory_order_release);
  cv::setNumThreads(tasks.threadCount());
}

OpenCVThreads::~OpenCVThreads() {
  g_pool.store(_previous, std::memory_order_release);
  cv::setNumThreads(_previous ? _previous->threadCount() : 1);
}

engine::TaskPool* OpenCVThreads::Current() { return g_pool.load(std::memory_order_acquire); }

}  // namespace arplatform::vision

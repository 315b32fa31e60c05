// OpenCVThreads: while one lives, OpenCV's cv::parallel_for_ (feature detection, matching) runs
// on the program's task pool instead of starting a thread pool of its own, and OpenCV's thread
// count is the pool's. The host makes one beside its pool, before any OpenCV work, from the
// thread that owns the pool; they nest, the innermost winning until it goes. With none alive,
// OpenCV's loops run on the calling thread.
//
//   engine::TaskPool pool(threads);
//   arplatform::vision::OpenCVThreads openCV(pool);
#pragma once

#include "engine/core/task_pool.h"

namespace arplatform::vision {

class OpenCVThreads {
 public:
  explicit OpenCVThreads(engine::TaskPool& tasks);
  ~OpenCVThreads();
  OpenCVThreads(const OpenCVThreads&) = delete;
  OpenCVThreads& operator=(const OpenCVThreads&) = delete;

  // The pool OpenCV's loops run on now; null when none is set.
  static engine::TaskPool* Current();

 private:
  engine::TaskPool* _previous;
};

}  // namespace arplatform::vision

// `torv tour`: visits every scene of the build headless for a few seconds each (driven by the
// scene's tour script in app/tours/ when it has one), writes one screenshot per scene and an
// index.html gallery with each scene's name and last log lines. A scene that fails is reported
// in the gallery and the tour goes on.
#pragma once

#include <optional>
#include <memory>
#include <ostream>
#include <string>

#include "engine/core/task_pool.h"

namespace torv {

struct TourOptions {
  std::string out = "torv-tour";
  std::string toursFolder;  // where <SceneName>.torvscript files are looked up; empty: the data folder's tours/
  float secondsPerScene = 2.0f;
  std::optional<std::string> env;  // the room (--env NAME|DIR|FILE); none: the default
  std::shared_ptr<engine::TaskPool> tasks{};  // the program's pool; null: everything on this thread
};

// 0 when every scene was visited and pictured; 1 when some failed (they are in the gallery);
// 2 when the tour could not run at all (no usable OpenGL, an unwritable folder).
int RunTour(const TourOptions& options, std::ostream& out, std::ostream& err);

}  // namespace torv

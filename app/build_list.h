// The showcase's build list: every scene of the build, the scene list first (build index 0).
#pragma once

#include "engine/scene/application.h"

namespace torv {

void AddBuildList(engine::Application& app);

}  // namespace torv

// The showcase's build list: every scene of the build, the scene list first (build index 0).
#pragma once

#include <string>

#include "engine/scene/application.h"

namespace torv {

void AddBuildList(engine::Application& app);

// The build index of `scene` (a scene name or a build index) in `app`'s build list, else -1.
int ResolveScene(const engine::Application& app, const std::string& scene);
// Why `scene` names no scene, with the valid names and range: 'no scene "99" in the build list
// (a name, or an index from 0 to 23: see `torv scenes`)'.
std::string UnknownSceneMessage(const engine::Application& app, const std::string& scene);

}  // namespace torv

// The custom rendering sample scene: the AR camera, RenderingDemo with its start, stop and depth
// buttons, and a virtual cube standing under the table, where the table top hides it from a
// camera above when depth writes are on.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples::Rendering {

// Where the cube stands in session space for a session that starts at the room's default camera
// pose, in a room without a spot "rendering_cube" (a point under a table, docs/environments.md):
// under the living room's table.
inline constexpr float kCubeSessionPosition[3] = {0.0f, -0.95f, 3.2f};

void BuildRenderingScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples::Rendering

// The next steps of the two depth scenes for the window's side panel, read from the scenes' live
// state each frame. The depth sample: wait for depth, place the cube, show the depth view, show the
// point cloud. The occlusion sample: push the cube behind a real surface with the slider (or pin
// it and walk round it); each says what to switch back on when depth is off.
#pragma once

#include "engine/scene/scene.h"
#include "understanding/depth/depth_example_manager.h"
#include "understanding/depth/depth_mesh_occlusion_example_manager.h"
#include "understanding/depth/depth_point_cloud.h"

namespace Korvel::TORVExamples {

void ProvideDepthNextStep(engine::Scene& scene, DepthExampleManager& manager, DepthPointCloud& cloud);
void ProvideDepthMeshOcclusionNextStep(engine::Scene& scene, DepthMeshOcclusionExampleManager& manager);

}  // namespace Korvel::TORVExamples

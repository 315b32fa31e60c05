// The custom rendering scene's next step for the window's side panel, read from RenderingDemo's
// live state each frame: start the scene's own renderer, then switch depth on and see the table
// hide the cube; a renderer that could not be made is a problem to report.
#pragma once

#include "engine/scene/scene.h"
#include "understanding/rendering/rendering_demo.h"

namespace Korvel::TORVExamples::Rendering {

void ProvideRenderingNextStep(engine::Scene& scene, RenderingDemo& demo);

}  // namespace Korvel::TORVExamples::Rendering

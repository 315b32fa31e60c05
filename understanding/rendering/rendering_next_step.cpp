/*
 * Picks the side panel's instruction for the custom rendering scene from RenderingDemo's state.
 * Read goes through the stages in order: not started, no frame renderer, depth off, depth on. The
 * callback holds a Ref to the demo and gives an empty step once it is gone.
 */
#include "understanding/rendering/rendering_next_step.h"

#include "shell/scene_guidance.h"

using namespace engine;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples::Rendering {

namespace {

NextStep Read(const RenderingDemo& d) {
  const std::vector<std::string> notes = {
      "The pink cube stands under the table; from the start pose (Home) the table top is between it and you."};
  const ARRenderer* renderer = d.arRenderer();
  // True before Start and again after Stop; the depth flag survives Stop, so the text says whether
  // depth will come on.
  if (renderer == nullptr)
    return {d.renderDepth() ? "Depth is set to come on: click Start to draw the camera image through the scene's own "
                              "renderer with it"
                            : "Click Start to draw the camera image through the scene's own renderer",
            StepTone::Act, notes};
  if (renderer->renderer() == nullptr) {
    // Without a session there is nothing to render yet; with one, the missing frame renderer means
    // that making it failed.
    if (renderer->session() == nullptr) return {"Waiting for the AR session to run…", StepTone::Wait, notes};
    return {"No frame renderer could be made for this platform (see the log): the camera image is the platform's own",
            StepTone::Problem, notes};
  }
  if (!d.renderDepth())
    return {"Click Show Depth: the depth is drawn over the picture and real surfaces hide the cube", StepTone::Act,
            notes};
  return {"Depth on: the colours show distance and the table top hides the top of the cube; Hide Depth or Stop "
          "switches it off",
          StepTone::Done, notes};
}

}  // namespace

void ProvideRenderingNextStep(Scene& scene, RenderingDemo& demo) {
  scene.app().Service<shell::SceneGuidance>().Provide(scene, [d = Ref<RenderingDemo>(&demo)](Application&) {
    return d ? Read(*d.get()) : NextStep{};
  });
}

}  // namespace Korvel::TORVExamples::Rendering

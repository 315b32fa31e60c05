/*
 * Works out the one instruction to show for each of two depth scenes. Each step function reads the
 * current state of its manager and of the depth manager, changes nothing, and returns at the first
 * condition that fits, so the order of the checks is the order in which the user is led. The
 * Provide functions hand these to SceneGuidance as callbacks that hold Refs, and an empty manager
 * Ref yields an empty step.
 */
#include "understanding/depth/depth_next_step.h"

#include "engine/core/format.h"
#include "engine/scene/application.h"
#include "shell/scene_guidance.h"

using namespace engine;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples {

namespace {

const char* kColours = "In the colour map red is near and blue is 5 m or more (the legend at the top).";

NextStep DepthStep(DepthExampleManager& m, DepthPointCloud* cloud) {
  arplatform::ARDepthManager* depth = m._depthManager.get();
  if (depth == nullptr) return {"This scene has no depth manager", StepTone::Problem, {}};
  std::vector<std::string> notes = {
      std::string("Occlusion: ") + arplatform::ToString(depth->occlusionTechnique) +
          (depth->occlusionTechnique == arplatform::OcclusionTechnique::None
               ? ": virtual things draw over everything."
               : ": nearer real surfaces hide the pointer and the cube."),
      "Hold the left mouse button on the picture: the pointer rests on the surface under it."};
  // Comes before the buffer check, because with depth switched off the useful advice is to enable
  // it, not to wait for a buffer.
  if (!depth->featuresEnabled())
    return {"Depth is off: click Enable Depth to bring the pointer and the depth back", StepTone::Act, notes};
  if (!depth->depthBufferProcessor().buffer())
    return {"Depth estimation is starting: the buttons appear with the first depth buffer", StepTone::Wait, notes};
  // An inactive cube means it has yet to be placed; a scene without a cube skips this step.
  if (m._cube && !m._cube->activeSelf())
    return {"Aim the green pointer at a surface (right mouse button + mouse turns the phone), then click Place Cube",
            StepTone::Act, notes};
  if (!m.isShowingDepths()) return {"Click Show Depth to see how far away each surface is", StepTone::Act, notes};
  // Added only from here on, where the colour map is showing, and put first so that it leads the
  // notes.
  notes.insert(notes.begin(), kColours);
  // A null cloud skips this step, so showing depth is then enough to reach the final one.
  if (cloud != nullptr && !cloud->visible())
    return {"Click Show Current Point Cloud to see the measured points as markers in the room", StepTone::Act, notes};
  return {"Depth view and point cloud on; Show Camera brings the camera image back", StepTone::Done, notes};
}

NextStep OcclusionStep(DepthMeshOcclusionExampleManager& m) {
  arplatform::ARDepthManager* depth = m._depthManager.get();
  if (depth == nullptr || !m._cube) return {"This scene has no depth manager", StepTone::Problem, {}};
  std::vector<std::string> notes = {"Show Depth colours the picture by distance: red is near, blue is 5 m or more."};
  if (!depth->featuresEnabled())
    return {"Occlusion is off, so the cube shows through everything: switch the Occlusion toggle back on",
            StepTone::Act, notes};
  const auto& processor = depth->depthBufferProcessor();
  if (!processor.buffer())
    return {"Depth estimation is starting: the room hides the cube once depth is ready", StepTone::Wait, notes};
  // Must precede the distance comparison: the slider gives the cube's distance only while it moves
  // with the camera, not once it is pinned.
  if (m.pinnedToWorldSpace())
    return {
        "The cube is pinned in the room: walk round it (right mouse button + W/A/S/D) and watch real things hide "
        "it; Move with Camera brings it back",
        StepTone::Done, notes};
  const Screen& screen = m.app().input().screen();
  const float surface = processor.GetDistance(screen.width / 2, screen.height / 2);
  // Recomputes the distance from the slider on its quadratic scale: 0.15 with a maximum of 25
  // gives 0.5625 m, and 0.5 gives 6.25 m. Without a slider it is 0, which never counts as behind a
  // surface.
  const float cube = m._depthSlider ? m._depthSlider->value() * m._depthSlider->value() * m._maxDepth : 0.0f;
  // A surface distance of zero or less is not used, since any cube ahead would seem to be behind
  // it. At slider 0.3 the cube is 2.25 m away, so a surface at 1.8 m hides it, while one at 3 m
  // leads to the advice below.
  if (surface > 0.0f && cube > surface)
    return {"The cube is " + fmtx::Fixed(cube, 1) + " m away, behind the surface " + fmtx::Fixed(surface, 1) +
                " m away at the screen centre: the room hides it. Pin To World keeps it there.",
            StepTone::Done, notes};
  return {"Drag the slider right to push the cube (" + fmtx::Fixed(cube, 1) +
              " m) past the surface at the screen centre (" + fmtx::Fixed(surface, 1) +
              " m): aim at furniture a metre or two away first",
          StepTone::Act, notes};
}

}  // namespace

void ProvideDepthNextStep(Scene& scene, DepthExampleManager& manager, DepthPointCloud& cloud) {
  // Only the manager is tested before use, as DepthStep takes the cloud as a pointer and accepts
  // null.
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [m = Ref<DepthExampleManager>(&manager), c = Ref<DepthPointCloud>(&cloud)](Application&) {
        return m ? DepthStep(*m.get(), c.get()) : NextStep{};
      });
}

void ProvideDepthMeshOcclusionNextStep(Scene& scene, DepthMeshOcclusionExampleManager& manager) {
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [m = Ref<DepthMeshOcclusionExampleManager>(&manager)](Application&) {
        return m ? OcclusionStep(*m.get()) : NextStep{};
      });
}

}  // namespace Korvel::TORVExamples

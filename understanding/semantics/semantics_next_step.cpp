/*
 * Turns the manager's live state into one guidance step. Read is a chain of early returns in which
 * the first condition that holds wins: hidden buttons outrank switched-off features, which outrank
 * a missing channel selection. The callback registered with the scene guidance service runs the
 * chain anew on each call, so no step is stored here.
 */
#include "understanding/semantics/semantics_next_step.h"

#include "shell/scene_guidance.h"

using namespace engine;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples {

namespace {

NextStep Read(SemanticSegmentationExampleManager& m) {
  const std::vector<std::string> notes = {
      "With no channel picked, holding the left mouse button on the picture names every channel under it."};
  if (m._togglesParent && !m._togglesParent->activeSelf())
    return {"Waiting for the first semantic buffer: the buttons appear with it", StepTone::Wait, notes};
  if (m._semanticSegmentationManager && !m._semanticSegmentationManager->featuresEnabled())
    return {"Segmentation is off: click Enable Features to switch it back on", StepTone::Act, notes};
  if (m.featureChannel() < 0)
    return {"Click Next Channel to tint one kind of surface, or hold the left mouse button on the picture to name "
            "what is there",
            StepTone::Act, notes};
  // The label already holds the formatted name, so channel "sky" yields "sees Sky;". Without a
  // label the name is left empty.
  const std::string name = m._channelNameText ? m._channelNameText->text : std::string();
  return {"Pink marks where the platform sees " + name + "; Next Channel steps on, and after the last one back to none",
          StepTone::Done,
          {"A channel with nothing of its kind in view (Sky, Person in this room) tints nothing: turn the phone "
           "(right mouse button + mouse) or step on."}};
}

}  // namespace

void ProvideSemanticSegmentationNextStep(Scene& scene, SemanticSegmentationExampleManager& manager) {
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [m = Ref<SemanticSegmentationExampleManager>(&manager)](Application&) {
        // An empty Ref gives a default step instead of being dereferenced.
        return m ? Read(*m.get()) : NextStep{};
      });
}

}  // namespace Korvel::TORVExamples

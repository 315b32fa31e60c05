/*
 * Turns the live state of the two meshing managers into the single hint the side panel shows. The
 * two Provide functions register a callback with the SceneGuidance service, and that callback
 * hands the manager to MeshingStep or SemanticsStep. Both of these test their conditions in order
 * of progress and return at the first that holds, so a later test relies on the earlier ones
 * having failed. Nothing is stored between calls, and the managers are only read.
 */
#include "understanding/meshing/meshing_next_step.h"

#include "shell/scene_guidance.h"

using namespace engine;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples {

namespace {

// The order of the tests carries meaning: the session is used only after the null return, and a
// shown panel stands for a failure only once loading counts as complete.
NextStep MeshingStep(MeshingExampleManager& m) {
  const arplatform::ARSessionManager* sessions = m._arSessionManager.get();
  const std::shared_ptr<arplatform::ARSession> session = sessions ? sessions->session() : nullptr;
  if (!session) return {"Starting the AR session…", StepTone::Wait, {}};
  const bool panelShown = m._loadingStatusPanel && m._loadingStatusPanel->activeSelf();
  if (!m.contextAwarenessLoadComplete()) {
    return {"Loading scene understanding: the mesh starts when it is ready", StepTone::Wait, {}};
  }
  if (panelShown) {  // finished loading, yet the panel stays: the start-up failed
    arplatform::AwarenessInitializationError error = arplatform::AwarenessInitializationError::None;
    std::string message;
    session->GetAwarenessInitializationStatus(error, message);
    return {"Scene understanding failed to start (" + std::string(arplatform::ToString(error)) +
                "): press B for the scene list and open Meshing again",
            StepTone::Problem,
            {message}};
  }
  const std::vector<std::string> notes = {
      "The summary at the bottom: the mesh's version, then its blocks (b), vertices (v) and faces (f)."};
  const int blocks = session->mesh().meshBlockCount();
  if (blocks == 0)
    return {"Look around (right mouse button + mouse): the room is meshed in blocks as the camera sees it",
            StepTone::Act, notes};
  return {"The room is meshed in " + std::to_string(blocks) +
              " blocks; walk around (right mouse button + W/A/S/D) to mesh more of it",
          StepTone::Done, notes};
}

NextStep SemanticsStep(MeshingSemanticsExampleManager& m) {
  std::vector<std::string> notes;
  // The button's label names the action it offers, so it doubles as the state: "Enable Depth"
  // means occlusion is off now. The literal must match the label written elsewhere, since any
  // other text reads as on.
  if (m._toggleOcclusionButtonText)
    notes.push_back(m._toggleOcclusionButtonText->text == "Enable Depth"
                        ? "Live occlusion is off: Enable Depth lets the real room hide what lies behind it."
                        : "Live occlusion is on: Disable Depth switches it off.");
  if (m._toggles && !m._toggles->activeSelf())
    return {"Waiting for the first semantic buffer: the buttons appear with it", StepTone::Wait, notes};
  if (!m.isDisplayingContextAwareness()) return {"Click Enable Semantic View", StepTone::Act, notes};
  if (m.featureChannel() == 0) {
    // Goes to the front so that the colour key reads before the occlusion note.
    notes.insert(notes.begin(), "In the depth view red is near and blue is 5 m or more (the legend at the top).");
    return {"The depth view is on: click Next View to step to the semantic channels", StepTone::Act, notes};
  }
  const std::string name = m._channelNameText ? m._channelNameText->text : std::string();
  return {"Showing where the platform sees " + name +
              " (tinted cyan); Next View steps on, and after the last channel back to depth",
          StepTone::Done, notes};
}

}  // namespace

void ProvideMeshingNextStep(Scene& scene, MeshingExampleManager& manager) {
  // The callback outlives this call, so it keeps a Ref and tests it each time; a null Ref gives an
  // empty step.
  scene.app().Service<shell::SceneGuidance>().Provide(scene, [m = Ref<MeshingExampleManager>(&manager)](Application&) {
    return m ? MeshingStep(*m.get()) : NextStep{};
  });
}

void ProvideMeshingSemanticsNextStep(Scene& scene, MeshingSemanticsExampleManager& manager) {
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [m = Ref<MeshingSemanticsExampleManager>(&manager)](Application&) {
        return m ? SemanticsStep(*m.get()) : NextStep{};
      });
}

}  // namespace Korvel::TORVExamples

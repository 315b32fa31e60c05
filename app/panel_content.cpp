/*
 * Builds the side panel's content for one phone from scratch on each call and keeps nothing
 * between calls. The scene's guide gives the fixed text, while the services of the device give the
 * live next step, the room and the relay link. Services looked up with FindService may be absent,
 * and their part of the panel then stays unset.
 */
#include "app/panel_content.h"

#include "app/guides.h"
#include "arplatform/net/device_networking.h"
#ifdef TORV_HAS_AR
#include "arplatform/sim/simulated_device.h"
#endif
#include "shell/scene_guidance.h"

namespace torv {

namespace {

PanelTone ToneOf(shell::StepTone tone) {
  switch (tone) {
    case shell::StepTone::Wait:
      return PanelTone::Wait;
    case shell::StepTone::Act:
      return PanelTone::Act;
    case shell::StepTone::Done:
      return PanelTone::Done;
    case shell::StepTone::Problem:
      return PanelTone::Problem;
  }
  // Reached only by a value outside the four cases, which is shown as something to do.
  return PanelTone::Act;
}

}  // namespace

SidePanelContent PanelContentFor(engine::Application& device, int /*deviceIndex*/) {
  SidePanelContent content;
  const std::string scene = device.activeScene() != nullptr ? device.activeScene()->name() : "";
  content.scene = scene;
  if (const Guide* guide = FindGuide(scene)) {
    content.title = guide->title;
    content.purpose = guide->purpose;
    content.phones = guide->phones;
    content.steps = guide->steps;
  } else {
    // Without a guide the scene's own name is the title; the other guide fields keep their
    // defaults.
    content.title = scene;
  }
  const shell::NextStep next = device.Service<shell::SceneGuidance>().Read();
  content.nextStep = next.text;
  content.tone = ToneOf(next.tone);
  content.notes = next.notes;
#ifdef TORV_HAS_AR
  if (auto* camera = device.FindService<arplatform::sim::SimulatedDevice>(); camera != nullptr && camera->hasWorld())
    content.room = "Room: " + camera->world().description().name + " (F4: the next room)";
#endif
  if (const auto* networking = device.FindService<arplatform::net::DeviceNetworking>();
      networking != nullptr && networking->ConnectingToRelay()) {
    const auto* relay = networking->relay();
    content.connection = "Connecting… (to the relay at " + relay->host + ":" + std::to_string(relay->port) + ")";
  }
  if (device.activeScene() != nullptr && device.activeScene()->buildIndex() == 0) {
    // Starts at 1 because scene 0 is the list itself: with 5 scenes the panel gets entries 1 to 4,
    // each carrying its build index.
    for (int i = 1; i < device.sceneCountInBuildSettings(); ++i) {
      const std::string name = engine::Application::SceneNameFromPath(device.GetScenePathByBuildIndex(i));
      SidePanelContent::SceneEntry entry{.index = i, .name = name, .title = name};
      if (const Guide* g = FindGuide(name)) {
        entry.title = g->title;
        entry.purpose = g->purpose;
        entry.phones = g->phones;
      }
      content.scenes.push_back(entry);
    }
  }
  return content;
}

}  // namespace torv

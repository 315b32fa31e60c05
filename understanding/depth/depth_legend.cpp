/*
 * Builds the key to the depth colours out of UI objects and switches it by a predicate the caller
 * supplies. The root carries the behaviour, and a panel below it holds the backdrop, captions,
 * colour bar and metre ticks. Only the panel is switched, so the root stays active and LateUpdate
 * can bring the panel back. Bar and ticks share one far distance, which keeps labels and colours
 * in step.
 */
#include "understanding/depth/depth_legend.h"

#include <memory>
#include <string>

#include "arplatform/depth/depth_color_map.h"
#include "shell/shell_scenes.h"

using namespace engine;

namespace Korvel::TORVExamples {

void DepthLegend::LateUpdate() {
  if (!panel) return;
  // An empty function counts as hidden; calling it would throw std::bad_function_call.
  const bool on = shownWhen && shownWhen();
  if (panel->activeSelf() != on) panel->SetActive(on);
}

DepthLegend* MakeDepthLegend(Scene& scene, Rect rect, std::function<bool()> shownWhen) {
  GameObject* root = scene.CreateObject("DepthLegend");
  auto* legend = root->AddComponent<DepthLegend>();
  legend->shownWhen = std::move(shownWhen);

  GameObject* panel = scene.CreateObject("DepthLegendPanel");
  panel->transform().SetParent(&root->transform());
  auto* backdrop = panel->AddComponent<Image>();
  backdrop->rect = rect;
  backdrop->color = Color(0.0f, 0.0f, 0.0f, 0.6f);
  backdrop->raycastTarget = false;
  auto child = [&](GameObject* o) { o->transform().SetParent(&panel->transform()); };
  auto text = [&](const std::string& name, const std::string& value, Rect r, TextAnchor anchor) {
    GameObject* o = shell::MakeText(scene, name, value, r, 30);
    o->GetComponent<Text>()->alignment = anchor;
    child(o);
  };

  // The parts' rectangles are relative to the backdrop's top-left corner.
  const float pad = 24, barY = 48, barHeight = 34, barWidth = rect.width - 2 * pad;
  text("DepthLegendNear", "near", {pad, 6, 200, 40}, TextAnchor::MiddleLeft);
  text("DepthLegendTitle", "distance in metres", {pad, 6, barWidth, 40}, TextAnchor::MiddleCenter);
  text("DepthLegendFar", "far", {rect.width - pad - 200, 6, 200, 40}, TextAnchor::MiddleRight);

  // The map's colours left to right, one texel per step, stretched over the bar.
  constexpr int kTexels = 128;
  // Dividing by kTexels - 1 in the loop puts 0 m in texel 0 and exactly the far distance in texel
  // 127; dividing by kTexels would stop short of it.
  auto ramp = std::make_shared<Texture2D>(kTexels, 1);
  for (int i = 0; i < kTexels; ++i)
    ramp->SetPixel(i, 0, arplatform::DepthColor(arplatform::kDepthColorMapFarMetres * i / (kTexels - 1)));
  ramp->Apply();
  GameObject* bar = scene.CreateObject("DepthLegendBar");
  auto* image = bar->AddComponent<RawImage>();
  image->rect = {pad, barY, barWidth, barHeight};
  image->texture = ramp;
  image->raycastTarget = false;
  child(bar);

  // A whole metre under each point of the bar; the last one is the map's far end and beyond.
  const int metres = static_cast<int>(arplatform::kDepthColorMapFarMetres);
  for (int m = 0; m <= metres; ++m) {
    // Ticks divide the bar evenly: for a rect 648 wide the bar is 600, so with a far end of 5 tick
    // 2 would sit at 24 + 240 = 264, its label box running from 204 to 324.
    const float x = pad + barWidth * m / metres;
    const std::string label = m == metres ? std::to_string(m) + "+ m" : std::to_string(m) + " m";
    // The end labels grow inwards from the bar's ends, so they don't stick out past it as centred
    // ones would.
    const TextAnchor anchor = m == 0 ? TextAnchor::MiddleLeft : m == metres ? TextAnchor::MiddleRight : TextAnchor::MiddleCenter;
    const Rect r = m == 0 ? Rect{x, barY + barHeight + 4, 120, 40}
                   : m == metres ? Rect{x - 120, barY + barHeight + 4, 120, 40}
                                 : Rect{x - 60, barY + barHeight + 4, 120, 40};
    text("DepthLegendTick" + std::to_string(m), label, r, anchor);
  }
  panel->SetActive(false);
  legend->panel = Ref<GameObject>(panel);
  return legend;
}

}  // namespace Korvel::TORVExamples

// The car game's built-in resources: the reticle visual template ("Reticle": a flat ring with a
// mesh renderer, a child "ReticleOverlay" whose UI text follows the ring on screen and shows the
// distance from the car, and beside it "ReticleUnit", the distance's unit, shown with it). Kept in
// the active scene's template store, made on first use.
#pragma once

#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"
#include "engine/render/camera.h"

engine::GameObject& LoadReticleResource(engine::Scene& scene);

// Keeps a UI text's rectangle centred on the screen point of its object's world position, moved by
// `screenOffsetPixels` (x right, y down), as seen by the main camera; the text hides while that
// point is behind the camera, and while `showWith` (when set) is empty. With `clearWorldRadius`
// the offset starts from the bottom of a ball of that radius round the point, so a label under a
// ring seen from close by stays under it. Sizes are those of a
// 1080 × 1920 screen: the text's font, rectangle and the offset scale with the real screen.
class ScreenAnchoredText : public engine::Behaviour<ScreenAnchoredText> {
 public:
  engine::Ref<engine::Text> text;
  engine::Vector2 screenOffsetPixels{0.0f, 70.0f};
  engine::Ref<engine::Text> showWith;
  float clearWorldRadius = 0.0f;
  void LateUpdate() override;

 private:
  struct Base {
    bool taken = false;
    int fontSize = 0;
    float width = 0, height = 0;
  };
  engine::Transient<Base> _base;  // the text's own sizes, taken at its first frame
};

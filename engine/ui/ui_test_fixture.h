// Test helper: an Application with one empty scene and a 1080 × 1920 screen, plus a tap helper
// working in top-left screen coordinates.
#pragma once

#include "engine/scene/application.h"
#include "engine/ui/ui_system.h"

namespace engine::testing {

struct UIFixture {
  Application app;
  UIFixture() {
    app.Service<UISystem>();
    app.AddSceneToBuild("Test.scene", [](Scene&) {});
    app.LoadScene(0);
    Step();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) app.Frame(1.0f / 60);
  }
  void Down(Vector2 p) {
    app.input().QueueTouchDown(0, p);
    Step();
  }
  void Move(Vector2 p) {
    app.input().QueueTouchMove(0, p);
    Step();
  }
  void Up(Vector2 p) {
    app.input().QueueTouchUp(0, p);
    Step();
  }
  void Tap(Vector2 p) {
    Down(p);
    Up(p);
  }
  UISystem& ui() { return app.Service<UISystem>(); }
};

}  // namespace engine::testing

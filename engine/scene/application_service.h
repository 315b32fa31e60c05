// A per-Application service (physics world, UI system, renderer, AR platform state) that takes
// part in the frame. Services are created on first use through Application::Service<T>() and
// live as long as the Application; their hooks run in ascending order().
#pragma once

namespace engine {

class Scene;

class ApplicationService {
 public:
  virtual ~ApplicationService() = default;
  virtual int order() const { return 0; }
  // After input sampling: deliver platform events (AR frames, network messages, ...).
  virtual void OnPumpEvents() {}
  // After the components' FixedUpdate of one fixed step.
  virtual void OnFixedStep(float /*fixedDeltaSeconds*/) {}
  // The UI pass: a UI service runs the components' OnGUI inside its own begin/end.
  virtual void OnUIPass() {}
  // After the UI pass: draw the frame if a picture is wanted.
  virtual void OnRender() {}
  // Before the objects of `scene` are destroyed by a scene load.
  virtual void OnSceneUnloading(Scene& /*scene*/) {}
  // A loaded scene, named but still empty, before its builder runs and its components wake.
  virtual void OnSceneLoading(Scene& /*scene*/) {}
};

}  // namespace engine

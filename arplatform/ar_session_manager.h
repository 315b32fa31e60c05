// ARSessionManager: a scene component that owns one AR session and runs it with its settings.
// EnableFeatures creates the session (on first use) and runs it; DisableFeatures pauses it;
// destroying the component disposes it. With manageUsingLifecycle (the default) enabling and
// disabling the component does the same. The depth, mesh and semantic segmentation managers
// add their features to whichever session is current, this one included.
#pragma once

#include <memory>

#include "arplatform/ar_session_factory.h"
#include "engine/scene/component.h"

namespace arplatform {

class ARSessionManager : public engine::Behaviour<ARSessionManager> {
 public:
  bool manageUsingLifecycle = true;
  PlaneDetection planeDetection = PlaneDetection::Horizontal;
  WorldAlignment worldAlignment = WorldAlignment::Gravity;
  bool isLightEstimationEnabled = false;
  bool isAutoFocusEnabled = true;
  bool isSharedExperienceEnabled = false;


  // The session, or null before the features were first enabled and after destruction.
  const std::shared_ptr<ARSession>& session() const { return _session; }
  void EnableFeatures();
  void DisableFeatures();
  bool featuresEnabled() const { return _featuresEnabled; }
  ARWorldTrackingConfiguration BuildConfiguration() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  engine::Transient<std::shared_ptr<ARSession>> _session;
  engine::Transient<bool> _featuresEnabled = false;
};

}  // namespace arplatform

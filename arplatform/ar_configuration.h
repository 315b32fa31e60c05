// ARWorldTrackingConfiguration: how a session runs. Scene-understanding features (depth,
// meshing, semantics) may also be switched on by the platform's managers while they are enabled
// (ARSession::RequestFeature); a session provides a feature when either asks for it.
#pragma once

#include "arplatform/ar_enums.h"

namespace arplatform {

struct ARWorldTrackingConfiguration {
  PlaneDetection planeDetection = PlaneDetection::None;
  bool isDepthEnabled = false;
  int depthTargetFrameRate = 20;  // depth buffers per second, 1 to 60
  bool isMeshingEnabled = false;
  int meshingTargetFrameRate = 10;  // mesh updates per second, 1 to 60
  bool isSemanticSegmentationEnabled = false;
  int semanticTargetFrameRate = 10;        // semantic buffers per second, 1 to 60
  bool isSharedExperienceEnabled = false;  // the session builds maps others can localize against
  WorldAlignment worldAlignment = WorldAlignment::Gravity;
  bool isLightEstimationEnabled = false;
  bool isAutoFocusEnabled = true;  // no effect on the simulated camera; kept for scenes
};

// Scene-understanding features a manager can ask a session for.
enum class ARFeature { Depth, Meshing, SemanticSegmentation };

}  // namespace arplatform

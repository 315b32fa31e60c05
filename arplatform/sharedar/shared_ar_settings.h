// The thresholds of the simulated colocalization (docs/shared-ar.md explains each step). The
// defaults follow what phones ask of their users: stand 1 to 5 m from a feature-rich object and
// move sideways a little while keeping it in view.
#pragma once

#include <cstdint>

namespace arplatform {

struct SharedARSettings {
  // Connected → Initializing lasts this long once the AR session delivers frames.
  float initializingSeconds = 0.5f;
  // An object whose surface shows at least this many feature points per m² can be mapped (the
  // default living room's shoe has 1500; posters 400, furniture under 150).
  float featureRichDensity = 1000.0f;
  // Feature points count only from this range of distances to the camera, in metres.
  float minDistanceMetres = 1.0f;
  float maxDistanceMetres = 5.0f;
  // A frame counts towards mapping or localizing when at least this many usable points are in view.
  int minVisiblePoints = 8;
  // Host: distinct points of the object it must have seen, and the sideways camera travel
  // (perpendicular to the view direction) while seeing them, before its map exists.
  int minMapPoints = 30;
  float mappingBaselineMetres = 0.3f;
  // The most points a map carries (the ones seen first).
  int maxMapPoints = 256;
  // Client: points of the host's map it must have matched, and its sideways travel meanwhile.
  int minMatchedPoints = 20;
  float localizationBaselineMetres = 0.2f;
  // An alignment is accepted when the matched points agree within this (root mean square).
  float maxAlignmentErrorMetres = 0.02f;
  // Stabilizing → Stable after this long without losing the alignment.
  float stabilizingSeconds = 1.0f;
  // Tracking is poor (Limited) while the camera moves or turns faster than this, and good again
  // after this long below both.
  float limitedSpeedMetresPerSecond = 2.0f;
  float limitedTurnDegreesPerSecond = 180.0f;
  float limitedRecoverySeconds = 0.5f;
  // Failed after this long mapping (host) or localizing (client) without success.
  float failTimeoutSeconds = 60.0f;
  // Milliseconds between two pose broadcasts until SetTargetPoseLatency changes it (about 30 Hz).
  int64_t targetPoseLatencyMilliseconds = 33;
};

}  // namespace arplatform

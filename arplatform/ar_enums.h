// The AR platform's enumerations and their printable names (what scenes show in labels and log
// lines). Flag sets combine with | and test with HasFlag.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace arplatform {

// Which planes a session's plane detection looks for.
enum class PlaneDetection : uint32_t { None = 0, Horizontal = 1, Vertical = 2 };

enum class PlaneAlignment { Horizontal, Vertical };

// How the session space's axes relate to the world. Gravity: y up, heading of the camera at
// the start. GravityAndHeading: y up, the environment's heading. Camera: the camera's full
// orientation at the start.
enum class WorldAlignment { Gravity, GravityAndHeading, Camera };

// Where sessions run; the desktop platform runs every session in the simulation.
enum class RuntimeEnvironment { Default, LiveDevice, Remote, Playback, Simulation };

enum class TrackingState { NotAvailable, Limited, Normal };

enum class ARSessionState { None, Running, Paused, Disposed };

enum class ARSessionRunOptions : uint32_t { None = 0, ResetTracking = 1, RemoveExistingAnchors = 2 };

enum class AnchorType { Other, Plane, Image };

// Kinds of hit-test results, as a flag set.
enum class ARHitTestResultType : uint32_t {
  None = 0,
  FeaturePoint = 1,
  EstimatedHorizontalPlane = 2,
  EstimatedVerticalPlane = 4,
  EstimatedArbitraryPlane = 8,      // estimated planes of any orientation
  ExistingPlane = 16,               // a detected plane, taken as infinite
  ExistingPlaneUsingExtent = 32,    // within the plane's rectangular extent
  ExistingPlaneUsingGeometry = 64,  // within the plane's boundary polygon
};

// How depth and semantic buffers are sampled between their pixels.
enum class InterpolationMode { None, Balanced, Smooth };

enum class OcclusionTechnique { None, DepthBuffer, ScreenSpaceMesh, Automatic };

// Start-up of the scene-understanding processes (depth, meshing, semantics).
enum class AwarenessInitializationStatus { NotDetermined, Uninitialized, Initializing, Ready, Failed };
enum class AwarenessInitializationError { None, Unknown, Cancelled, AuthenticationFailed, ResourceUnavailable };

template <typename E>
constexpr E operator|(E a, E b) requires(std::is_same_v<E, PlaneDetection> || std::is_same_v<E, ARHitTestResultType> ||
                                         std::is_same_v<E, ARSessionRunOptions>) {
  return static_cast<E>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
template <typename E>
constexpr bool HasFlag(E set, E flag) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) != 0;
}

// Printable names: the enumerator's name ("ExistingPlaneUsingExtent", "DepthBuffer", "Smooth").
// A flag set prints its members joined by ", " ("None" when empty).
std::string ToString(PlaneDetection value);
const char* ToString(PlaneAlignment value);
const char* ToString(WorldAlignment value);
const char* ToString(RuntimeEnvironment value);
const char* ToString(TrackingState value);
const char* ToString(ARSessionState value);
const char* ToString(AnchorType value);
std::string ToString(ARHitTestResultType value);
const char* ToString(InterpolationMode value);
const char* ToString(OcclusionTechnique value);
const char* ToString(AwarenessInitializationStatus value);
const char* ToString(AwarenessInitializationError value);

}  // namespace arplatform

/*
 * Gives the AR enums their names as text. The two enums whose values can be combined go through
 * Flags, which builds a new std::string; the others return string literals, which last for the
 * whole run and must not be freed. Apart from PlaneAlignment, those others answer "?" for a value
 * that has no name.
 */
#include "arplatform/ar_enums.h"

#include <utility>

namespace arplatform {

namespace {

// The names come out in the order of the table, not in the order the flags were combined: Vertical
// | Horizontal gives "Horizontal, Vertical". N is deduced from the array, so a table can grow
// without a length to keep in step. Bits that have no entry are passed over, and a value made up
// only of such bits reads "None".
template <typename E, size_t N>
std::string Flags(E value, const std::pair<E, const char*> (&names)[N]) {
  std::string out;
  for (const auto& [flag, name] : names) {
    if (!HasFlag(value, flag)) continue;
    // The separator goes before each name but the first, so none is left at the end.
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out.empty() ? "None" : out;
}

}  // namespace

// PlaneDetection::None needs no entry, since Flags returns that name when nothing matched. The
// table is static and so is built only once.
std::string ToString(PlaneDetection value) {
  static const std::pair<PlaneDetection, const char*> names[] = {{PlaneDetection::Horizontal, "Horizontal"},
                                                                 {PlaneDetection::Vertical, "Vertical"}};
  return Flags(value, names);
}

// A new result type needs a line in this table; without it the type is silently left out of the
// text.
std::string ToString(ARHitTestResultType value) {
  static const std::pair<ARHitTestResultType, const char*> names[] = {
      {ARHitTestResultType::FeaturePoint, "FeaturePoint"},
      {ARHitTestResultType::EstimatedHorizontalPlane, "EstimatedHorizontalPlane"},
      {ARHitTestResultType::EstimatedVerticalPlane, "EstimatedVerticalPlane"},
      {ARHitTestResultType::EstimatedArbitraryPlane, "EstimatedArbitraryPlane"},
      {ARHitTestResultType::ExistingPlane, "ExistingPlane"},
      {ARHitTestResultType::ExistingPlaneUsingExtent, "ExistingPlaneUsingExtent"},
      {ARHitTestResultType::ExistingPlaneUsingGeometry, "ExistingPlaneUsingGeometry"}};
  return Flags(value, names);
}

// Only Horizontal is tested for, so any other value reads "Vertical".
const char* ToString(PlaneAlignment value) { return value == PlaneAlignment::Horizontal ? "Horizontal" : "Vertical"; }

// The return after the switch serves numbers cast to the enum that match no enumerator. Without
// it, such a value would run off the end of the function, which is undefined behaviour.
const char* ToString(WorldAlignment value) {
  switch (value) {
    case WorldAlignment::Gravity:
      return "Gravity";
    case WorldAlignment::GravityAndHeading:
      return "GravityAndHeading";
    case WorldAlignment::Camera:
      return "Camera";
  }
  return "?";
}

// With no default label, compilers can warn when an enumerator is added to the enum but not here;
// a default would silence that.
const char* ToString(RuntimeEnvironment value) {
  switch (value) {
    case RuntimeEnvironment::Default:
      return "Default";
    case RuntimeEnvironment::LiveDevice:
      return "LiveDevice";
    case RuntimeEnvironment::Remote:
      return "Remote";
    case RuntimeEnvironment::Playback:
      return "Playback";
    case RuntimeEnvironment::Simulation:
      return "Simulation";
  }
  return "?";
}

const char* ToString(TrackingState value) {
  switch (value) {
    case TrackingState::NotAvailable:
      return "NotAvailable";
    case TrackingState::Limited:
      return "Limited";
    case TrackingState::Normal:
      return "Normal";
  }
  return "?";
}

// The text is written out by hand, so renaming an enumerator does not change it.
const char* ToString(ARSessionState value) {
  switch (value) {
    case ARSessionState::None:
      return "None";
    case ARSessionState::Running:
      return "Running";
    case ARSessionState::Paused:
      return "Paused";
    case ARSessionState::Disposed:
      return "Disposed";
  }
  return "?";
}

const char* ToString(AnchorType value) {
  switch (value) {
    case AnchorType::Other:
      return "Other";
    case AnchorType::Plane:
      return "Plane";
    case AnchorType::Image:
      return "Image";
  }
  return "?";
}

// Several of these enums have a None. The argument's type picks the overload, so the equal names
// do not clash.
const char* ToString(InterpolationMode value) {
  switch (value) {
    case InterpolationMode::None:
      return "None";
    case InterpolationMode::Balanced:
      return "Balanced";
    case InterpolationMode::Smooth:
      return "Smooth";
  }
  return "?";
}

const char* ToString(OcclusionTechnique value) {
  switch (value) {
    case OcclusionTechnique::None:
      return "None";
    case OcclusionTechnique::DepthBuffer:
      return "DepthBuffer";
    case OcclusionTechnique::ScreenSpaceMesh:
      return "ScreenSpaceMesh";
    case OcclusionTechnique::Automatic:
      return "Automatic";
  }
  return "?";
}

const char* ToString(AwarenessInitializationStatus value) {
  switch (value) {
    case AwarenessInitializationStatus::NotDetermined:
      return "NotDetermined";
    case AwarenessInitializationStatus::Uninitialized:
      return "Uninitialized";
    case AwarenessInitializationStatus::Initializing:
      return "Initializing";
    case AwarenessInitializationStatus::Ready:
      return "Ready";
    case AwarenessInitializationStatus::Failed:
      return "Failed";
  }
  return "?";
}

// Callers get a pointer to constant text, so two results should be compared by content and not by
// address.
const char* ToString(AwarenessInitializationError value) {
  switch (value) {
    case AwarenessInitializationError::None:
      return "None";
    case AwarenessInitializationError::Unknown:
      return "Unknown";
    case AwarenessInitializationError::Cancelled:
      return "Cancelled";
    case AwarenessInitializationError::AuthenticationFailed:
      return "AuthenticationFailed";
    case AwarenessInitializationError::ResourceUnavailable:
      return "ResourceUnavailable";
  }
  return "?";
}

}  // namespace arplatform

// ARFrame::HitTest: rays from the frame's camera against feature points, surfaces that estimate
// planes, and the session's detected planes.
#include <algorithm>
#include <cmath>

#include "arplatform/ar_frame.h"
#include "arplatform/ar_session.h"
#include "arplatform/sim/world.h"

namespace arplatform {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using T = ARHitTestResultType;

namespace {

// Metres along the ray. The three searches share this limit, so a surface farther away gives no
// result of any kind.
constexpr float kMaxHitDistance = 10.0f;
// About 0.966: the dot product of normal and up reaches this when the surface tilts at most 15
// degrees from level. A ceiling has a dot product near -1 and so does not count as horizontal.
const float kCosHorizontal = std::cos(15.0f * engine::Mathf::Deg2Rad);
// About 0.259: a normal within 15 degrees of level has a dot product with up no larger than this
// in size.
const float kSinVertical = std::sin(15.0f * engine::Mathf::Deg2Rad);

// Feature points count as hit within this distance of the ray, growing with range.
float FeatureTolerance(float t) { return 0.005f + 0.015f * t; }

// Casts one ray into the simulated world and classifies the surface it meets, so it adds at most
// one result. It reads the world directly and needs no detected planes.
void EstimatedPlanes(const ARSession& session, Vector3 origin, Vector3 direction, ARHitTestResultType types,
                     std::vector<ARHitTestResult>& out) {
  if (session.world() == nullptr) return;
  const sim::World& world = *session.world();
  const Matrix4x4& toWorld = session.sessionToWorld();
  sim::WorldHit hit;
  // The raycast runs in world space, but its distance is applied to the session-space ray below.
  // That works only while sessionToWorld keeps lengths.
  Vector3 wo = toWorld.MultiplyPoint3x4(origin), wd = toWorld.MultiplyVector(direction);
  if (!world.Raycast(wo, wd, kMaxHitDistance, hit)) return;
  // Planes are estimated from features: surfaces that show none give no estimate.
  if (world.objects()[hit.object].featureDensity <= 0.0f) return;
  Vector3 n = session.worldToSession().MultiplyVector(hit.normal).normalized();
  Vector3 up = session.worldToSession().MultiplyVector(Vector3::up()).normalized();
  float vertical = Vector3::Dot(n, up);
  // The specific kinds are tried first. A level floor asked for as horizontal or arbitrary reports
  // horizontal; asked for as arbitrary alone, it reports arbitrary.
  T kind = T::None;
  if (HasFlag(types, T::EstimatedHorizontalPlane) && vertical >= kCosHorizontal)
    kind = T::EstimatedHorizontalPlane;
  else if (HasFlag(types, T::EstimatedVerticalPlane) && std::fabs(vertical) <= kSinVertical)
    kind = T::EstimatedVerticalPlane;
  else if (HasFlag(types, T::EstimatedArbitraryPlane))
    kind = T::EstimatedArbitraryPlane;
  if (kind == T::None) return;
  Vector3 point = origin + direction * hit.distance;
  out.push_back({kind, hit.distance,
                 Matrix4x4::TRS(point, Quaternion::FromToRotation(Vector3::up(), n), Vector3::one()), nullptr});
}

// Intersects the ray with each plane anchor on its own, so planes lying behind one another can all
// give results.
void ExistingPlanes(const ARSession& session, Vector3 origin, Vector3 direction, ARHitTestResultType types,
                    std::vector<ARHitTestResult>& out) {
  for (const auto& anchor : session.anchors()) {
    if (anchor->anchorType() != AnchorType::Plane) continue;
    // The anchorType check above is what makes this unchecked cast valid.
    const auto& plane = static_cast<const ARPlaneAnchor&>(*anchor);
    const Matrix4x4& pose = plane.transform();
    Vector3 p0 = pose.GetPosition();
    Vector3 n = pose.MultiplyVector(Vector3::up()).normalized();
    float denom = Vector3::Dot(direction, n);
    if (denom > -1e-6f) continue;  // parallel, or seen from behind
    // Looking straight down from 1.4 m above a floor, the numerator is -1.4 and denom is -1, so t
    // is 1.4. With a unit direction, t is in metres.
    float t = Vector3::Dot(p0 - origin, n) / denom;
    if (t <= 0.0f || t > kMaxHitDistance) continue;
    Vector3 point = origin + direction * t;
    // The boundary and extent tests work in the plane's own axes, so the hit point is taken back
    // through the inverse pose.
    Vector3 local = pose.inverse().MultiplyPoint3x4(point);
    // One result per plane, of the most specific kind asked for that holds.
    T kind = T::None;
    if (HasFlag(types, T::ExistingPlaneUsingGeometry) && plane.ContainsInBoundary(local))
      kind = T::ExistingPlaneUsingGeometry;
    else if (HasFlag(types, T::ExistingPlaneUsingExtent) && plane.ContainsInExtent(local))
      kind = T::ExistingPlaneUsingExtent;
    else if (HasFlag(types, T::ExistingPlane))
      kind = T::ExistingPlane;
    if (kind == T::None) continue;
    out.push_back({kind, t, Matrix4x4::TRS(point, pose.rotation(), Vector3::one()), anchor});
  }
}

// Adds at most one result: the point with the smallest ratio of distance off the ray to tolerance,
// with ties going to the nearer point.
void FeaturePoints(const ARFrame& frame, Vector3 origin, Vector3 direction, std::vector<ARHitTestResult>& out) {
  // The seen point nearest the ray (relative to the tolerance at its range).
  const ARPointCloudPoint* best = nullptr;
  // Starting at 1 rejects points at or beyond their tolerance. At 2 m the tolerance is 0.035, so a
  // point 0.02 off scores 0.57 and beats one 0.01 off at 0.5 m, which scores 0.8 against 0.0125.
  float bestScore = 1.0f, bestT = 0.0f;
  for (const auto& p : frame.featurePoints()) {
    Vector3 d = p.position - origin;
    float t = Vector3::Dot(d, direction);
    if (t <= 0.0f || t > kMaxHitDistance) continue;
    float off = (d - direction * t).magnitude();
    float score = off / FeatureTolerance(t);
    if (score < bestScore || (score == bestScore && t < bestT)) {
      best = &p;
      bestScore = score;
      bestT = t;
    }
  }
  if (best == nullptr) return;
  // The pose sits on the feature point itself, slightly off the ray, while the distance is the
  // point's projection onto the ray. The rotation stays identity because a point has no normal.
  out.push_back({T::FeaturePoint, bestT, Matrix4x4::Translate(best->position), nullptr});
}

}  // namespace

std::vector<ARHitTestResult> ARFrame::HitTest(int viewportWidth, int viewportHeight, Vector2 screenPoint,
                                              ARHitTestResultType types) const {
  std::vector<ARHitTestResult> results;
  if (viewportWidth <= 0 || viewportHeight <= 0 || !std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y))
    return results;
  // The far edges are exclusive: in a viewport 1080 wide, x = 1079.5 is inside and x = 1080 is
  // outside.
  if (screenPoint.x < 0 || screenPoint.y < 0 || screenPoint.x >= viewportWidth || screenPoint.y >= viewportHeight)
    return results;
  if (_session->state() == ARSessionState::Disposed) return results;
  Vector2 uv{screenPoint.x / viewportWidth, screenPoint.y / viewportHeight};
  const Matrix4x4& camera = _camera.transform();
  Vector3 origin = camera.GetPosition();
  // Normalizing here lets the searches treat ray parameters as metres and compare them with the
  // distance limit.
  Vector3 direction = camera.MultiplyVector(_camera.ViewportDirection(uv)).normalized();

  if (HasFlag(types, T::FeaturePoint)) FeaturePoints(*this, origin, direction, results);
  if (HasFlag(types, T::EstimatedHorizontalPlane) || HasFlag(types, T::EstimatedVerticalPlane) ||
      HasFlag(types, T::EstimatedArbitraryPlane))
    EstimatedPlanes(*_session, origin, direction, types, results);
  if (HasFlag(types, T::ExistingPlane) || HasFlag(types, T::ExistingPlaneUsingExtent) ||
      HasFlag(types, T::ExistingPlaneUsingGeometry))
    ExistingPlanes(*_session, origin, direction, types, results);
  // Being stable, the sort keeps results at equal distance in search order: feature point,
  // estimated plane, then existing planes in anchor order.
  std::stable_sort(results.begin(), results.end(),
                   [](const ARHitTestResult& a, const ARHitTestResult& b) { return a.distance < b.distance; });
  return results;
}

}  // namespace arplatform

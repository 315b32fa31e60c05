#include "arplatform/sharedar/colocalizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace arplatform {
namespace {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

constexpr double kDt = 1.0 / 60.0;

// An object's points 2 m in front of a camera at the origin looking along +z.
std::vector<MapPoint> ObjectPoints(const Matrix4x4& space = Matrix4x4::identity()) {
  std::vector<MapPoint> points;
  uint32_t id = 1;
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 6; ++y)
      points.push_back({id++, space.MultiplyPoint3x4({-0.1f + 0.03f * x, -0.08f + 0.03f * y, 2.0f + 0.01f * (x % 3)})});
  return points;
}

// Sways sideways slowly for `seconds`, or until the client has found an alignment.
std::optional<Matrix4x4> Sway(Colocalizer& c, double seconds, const std::vector<MapPoint>& points,
                              const Matrix4x4& space) {
  for (double t = 0; t < seconds; t += kDt) {
    Vector3 p{0.2f * static_cast<float>(std::sin(t * 1.5)), 0, 0};
    c.Step(kDt, space * Matrix4x4::Translate(p), points);
    if (auto alignment = c.TakeAlignment()) return alignment;
  }
  return std::nullopt;
}

TEST(Colocalizer, HostMapsThenStabilizes) {
  SharedARSettings settings;
  Colocalizer host(settings);
  EXPECT_EQ(host.state(), PeerState::Unknown);
  host.Connect(true);
  EXPECT_EQ(host.state(), PeerState::Initializing);
  EXPECT_TRUE(host.hasSharedSpace());
  auto points = ObjectPoints();
  Sway(host, 0.6, {}, Matrix4x4::identity());
  EXPECT_EQ(host.state(), PeerState::WaitingForLocalizationData);
  // Standing still builds no map: the object needs a sideways baseline.
  for (int i = 0; i < 120; ++i) host.Step(kDt, Matrix4x4::identity(), points);
  EXPECT_EQ(host.state(), PeerState::WaitingForLocalizationData);
  Sway(host, 2.0, points, Matrix4x4::identity());
  EXPECT_EQ(host.state(), PeerState::Stabilizing);
  auto map = host.TakeBuiltMap();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), points.size());
  EXPECT_FALSE(host.TakeBuiltMap());
  Sway(host, 1.1, points, Matrix4x4::identity());
  EXPECT_EQ(host.state(), PeerState::Stable);
}

TEST(Colocalizer, ClientWaitsForTheMapThenFindsTheAlignment) {
  SharedARSettings settings;
  Colocalizer client(settings);
  client.Connect(false);
  // The client's session space: the host's space seen from an origin 3 m away, turned.
  Matrix4x4 hostInClient = Matrix4x4::TRS({3, 0, -1}, Quaternion::Euler(0, 70, 0), Vector3::one());
  auto hostPoints = ObjectPoints();
  auto seen = ObjectPoints(hostInClient);
  Sway(client, 3.0, seen, hostInClient);
  EXPECT_EQ(client.state(), PeerState::WaitingForLocalizationData);
  EXPECT_FALSE(client.hasSharedSpace());
  client.SetHostMap(hostPoints);
  auto alignment = Sway(client, 3.0, seen, hostInClient);
  ASSERT_TRUE(alignment);
  EXPECT_EQ(client.state(), PeerState::Stabilizing);
  EXPECT_LT((alignment->GetPosition() - hostInClient.GetPosition()).magnitude(), 0.005f);
  EXPECT_LT(Quaternion::Angle(alignment->rotation(), hostInClient.rotation()), 0.3f);
  client.AlignmentApplied();
  EXPECT_TRUE(client.hasSharedSpace());
  // After the move the client sees the points where the host saw them.
  Sway(client, 1.1, hostPoints, Matrix4x4::identity());
  EXPECT_EQ(client.state(), PeerState::Stable);
}

TEST(Colocalizer, LimitedWhileMovingFastAndFailedAfterTheTimeOut) {
  SharedARSettings settings;
  settings.failTimeoutSeconds = 5.0f;
  Colocalizer host(settings);
  host.Connect(true);
  Sway(host, 0.6, {}, Matrix4x4::identity());
  ASSERT_EQ(host.state(), PeerState::WaitingForLocalizationData);
  struct Motion {
    Vector3 step;   // per frame
    float turnDeg;  // per frame
    bool limited;
  } motions[] = {
      {{0.01f, 0, 0}, 0.0f, false},   // 0.6 m/s
      {{0.05f, 0, 0}, 0.0f, true},    // 3 m/s
      {{0, 0, 0}, 4.0f, true},        // 240 °/s
      {{0, 0, 0}, 2.0f, false},       // 120 °/s
  };
  Vector3 at;
  float yaw = 0;
  for (int i = 0; i < 40; ++i) host.Step(kDt, Matrix4x4::identity(), {});
  for (const Motion& m : motions) {
    for (int i = 0; i < 6; ++i) {
      at = at + m.step;
      yaw += m.turnDeg;
      host.Step(kDt, Matrix4x4::TRS(at, Quaternion::Euler(0, yaw, 0), Vector3::one()), {});
    }
    EXPECT_EQ(host.state() == PeerState::Limited, m.limited) << m.step.x << " " << m.turnDeg;
    // Still for the recovery time: back to where it was.
    for (int i = 0; i < 40; ++i) host.Step(kDt, Matrix4x4::TRS(at, Quaternion::Euler(0, yaw, 0), Vector3::one()), {});
    EXPECT_EQ(host.state(), PeerState::WaitingForLocalizationData);
  }
  Sway(host, 5.5, {}, Matrix4x4::identity());
  EXPECT_EQ(host.state(), PeerState::Failed);
  Sway(host, 1.0, ObjectPoints(), Matrix4x4::identity());
  EXPECT_EQ(host.state(), PeerState::Failed);
}

}  // namespace
}  // namespace arplatform

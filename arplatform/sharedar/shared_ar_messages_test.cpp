/*
 * Checks the message bytes from three sides: chosen values through the per-message functions, each
 * type in SharedARMessageTypes through its own field description, and bad bytes that must be
 * refused with a matching reason. Many bad cases patch a valid encoding at a fixed offset, so they
 * depend on the field order and sizes in the header.
 */
#include "arplatform/sharedar/shared_ar_messages.h"

#include <gtest/gtest.h>

#include "engine/core/random.h"

namespace arplatform {
namespace {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

TEST(SharedARMessages, RoundTrips) {
  net::Peer peer{engine::Guid::NewGuid()};
  auto state = EncodeStateMessage(peer, PeerState::Stabilizing);
  EXPECT_EQ(state.size(), kSharedARStateSize);
  net::Peer subject;
  PeerState decoded = PeerState::Unknown;
  std::string error;
  ASSERT_TRUE(DecodeStateMessage(state, subject, decoded, error)) << error;
  EXPECT_EQ(subject, peer);
  EXPECT_EQ(decoded, PeerState::Stabilizing);

  Matrix4x4 pose = Matrix4x4::TRS({1.25f, -0.5f, 3}, Quaternion::Euler(12, -140, 33), Vector3::one());
  auto bytes = EncodePoseMessage(pose);
  EXPECT_EQ(bytes.size(), kSharedARPoseSize);
  Matrix4x4 back;
  ASSERT_TRUE(DecodePoseMessage(bytes, back, error)) << error;
  EXPECT_EQ(back.GetPosition(), pose.GetPosition());
  // Position travels as unchanged floats and compares exactly above; each quaternion component is
  // rounded to a step of 1/32767, so the rotation needs a tolerance.
  EXPECT_LT(Quaternion::Angle(back.rotation(), pose.rotation()), 0.02f);

  SharedARMap map{engine::Guid::NewGuid(), {{7, {0.1f, 0.2f, 0.3f}}, {9, {-1, 0, 4}}}};
  SharedARMap mapBack;
  ASSERT_TRUE(DecodeMapMessage(EncodeMapMessage(map), mapBack, error)) << error;
  EXPECT_EQ(mapBack.identifier, map.identifier);
  ASSERT_EQ(mapBack.points.size(), 2u);
  EXPECT_EQ(mapBack.points[1].identifier, 9u);
  EXPECT_EQ(mapBack.points[1].position, (Vector3{-1, 0, 4}));
}

// Every described message: its sample's bytes decode and encode to the same bytes, and every
// member of the message is in its description.
TEST(SharedARMessages, EveryMessageRoundTripsFromItsDescription) {
  auto check = [](auto sample) {
    using M = decltype(sample);
    static_assert(engine::wire::DescribesEveryMember<M>, "a member is missing from the message's fields");
    const auto bytes = EncodeSharedARMessage(sample);
    M back;
    std::string error;
    ASSERT_TRUE(DecodeSharedARMessage(bytes, back, error)) << M::kName << ": " << error;
    // Exact equality works for the pose too, because the sample rotation (1, 0, 0, 0) is written
    // as 32767 and reads back as exactly 1.
    EXPECT_EQ(back, sample) << M::kName;
    EXPECT_EQ(EncodeSharedARMessage(back), bytes) << M::kName;
    if constexpr (requires { M::kBytes; }) {
      EXPECT_EQ(bytes.size(), M::kBytes) << M::kName;
    }
  };
  // The tuple supplies only the types; the values checked come from SampleOf. A failed ASSERT
  // leaves just the lambda, so the remaining messages are still checked.
  std::apply([&](auto... m) { (check(engine::wire::SampleOf<decltype(m)>()), ...); }, SharedARMessageTypes{});
}

TEST(SharedARMessages, BadBytesAreRefusedWithAReason) {
  net::Peer peer{engine::Guid::NewGuid()};
  auto state = EncodeStateMessage(peer, PeerState::Stable);
  auto badState = state;
  // The state is the last byte; 8 is one past Failed (7), the highest valid value.
  badState[kSharedARStateSize - 1] = 8;
  auto badVersion = state;
  badVersion[0] = 2;
  auto pose = EncodePoseMessage(Matrix4x4::identity());
  auto farPose = EncodePoseMessage(Matrix4x4::Translate({20000, 0, 0}));
  auto zeroRotation = pose;
  // Bytes 13 to 20 hold the four 16-bit components, after 1 version byte and 12 of position. All
  // zero gives length 0, outside the 1 % tolerance.
  std::fill(zeroRotation.begin() + 13, zeroRotation.end(), 0);
  auto map = EncodeMapMessage({engine::Guid::NewGuid(), {{1, {0, 0, 0}}}});
  auto emptyMap = map;
  // The count follows the version byte and the 16-byte identifier, so it sits at 17 and 18.
  emptyMap[17] = emptyMap[18] = 0;
  auto longMap = map;
  // One point makes 1 + 16 + 2 + 16 = 35 bytes. The fields still read correctly, so only the check
  // for trailing bytes refuses this one.
  longMap.push_back(0);
  auto longState = state;
  longState.push_back(0);
  auto nanPose = pose;
  nanPose[1] = 0x7f, nanPose[2] = 0xc0;  // position x = NaN
  auto farPoint = EncodeMapMessage({engine::Guid::NewGuid(), {{1, {0, 0, -20000}}}});

  struct Case {
    int kind;  // 0 state, 1 pose, 2 map
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {0, {}, "state message: expected 18 bytes, got 0"},
      {0, badState, "unknown state 8"},
      {0, badVersion, "unknown format version 2"},
      {0, std::vector<uint8_t>(state.begin(), state.end() - 1), "expected 18 bytes, got 17"},
      {0, longState, "expected 18 bytes, got 19"},
      {1, {1, 2, 3}, "pose message: expected 21 bytes, got 3"},
      {1, farPose, "position x is beyond 10000"},
      {1, nanPose, "position x is not a finite number"},
      {1, zeroRotation, "not rigid"},
      {2, {1, 2}, "truncated: map identifier"},
      {2, emptyMap, "point count 0 is not between 1 and 1024"},
      {2, farPoint, "point position z is beyond 10000"},
      {2, longMap, "expected 35 bytes, got 36"},
  };
  for (const Case& c : cases) {
    std::string error;
    net::Peer s;
    PeerState st;
    Matrix4x4 m;
    SharedARMap mp;
    bool ok = c.kind == 0   ? DecodeStateMessage(c.bytes, s, st, error)
              : c.kind == 1 ? DecodePoseMessage(c.bytes, m, error)
                            : DecodeMapMessage(c.bytes, mp, error);
    EXPECT_FALSE(ok) << c.reason;
    // The reason need only be part of the error, which also carries the message's name in front.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace arplatform

/*
 * Packs the chosen parts of a game object's transform into one flat byte value and unpacks it
 * again. When sending, Poll samples the target and hands the bytes to SetLocal if they differ from
 * the value held. When receiving, IsValid and ApplyRemote both go through Parse, which fills a
 * Pose before the object is touched. ValueSize, Sample and Parse must keep the same part order and
 * sizes.
 */
#include "arplatform/net/replication_transform.h"

#include <cmath>

namespace arplatform::net {

TransformReplicator::TransformReplicator(NetworkGroup& group, std::string identifier, engine::GameObject& target,
                                         TransformParts parts, DataDescriptor descriptor)
    : FieldItem(group, std::move(identifier), descriptor), _target(&target), _parts(parts) {}

size_t TransformReplicator::ValueSize() const {
  return (Has(_parts, TransformParts::Position) ? 12 : 0) + (Has(_parts, TransformParts::Rotation) ? 16 : 0) +
         (Has(_parts, TransformParts::Scale) ? 12 : 0);
}

std::vector<uint8_t> TransformReplicator::Sample(const engine::Transform& t) const {
  std::vector<uint8_t> out;
  out.reserve(ValueSize());
  if (Has(_parts, TransformParts::Position)) ReplicationValue<engine::Vector3>::Write(t.position(), out);
  if (Has(_parts, TransformParts::Rotation)) ReplicationValue<engine::Quaternion>::Write(t.rotation(), out);
  if (Has(_parts, TransformParts::Scale)) ReplicationValue<engine::Vector3>::Write(t.localScale(), out);
  return out;
}

void TransformReplicator::Poll() {
  engine::GameObject* target = _target.get();
  if (target == nullptr || !MaySend()) return;
  std::vector<uint8_t> now = Sample(target->transform());
  // Exact byte comparison with no tolerance: the smallest change in a component counts as a new
  // value.
  if (bytes() && *bytes() == now) return;
  SetLocal(std::move(now));
}

bool TransformReplicator::Parse(const std::vector<uint8_t>& value, Pose& pose, std::string& error) const {
  // Position and rotation together need 12 + 16 = 28 bytes. This check keeps the first() and
  // subspan() calls below within the span, where running past the end is undefined.
  if (value.size() != ValueSize()) {
    error = "a transform of " + std::to_string(value.size()) + " bytes where " + std::to_string(ValueSize()) +
            " are needed";
    return false;
  }
  std::span<const uint8_t> rest(value);
  if (Has(_parts, TransformParts::Position)) {
    if (!(pose.position = ReplicationValue<engine::Vector3>::Read(rest.first(12), error))) return false;
    rest = rest.subspan(12);
  }
  if (Has(_parts, TransformParts::Rotation)) {
    if (!(pose.rotation = ReplicationValue<engine::Quaternion>::Read(rest.first(16), error))) return false;
    const auto& q = *pose.rotation;
    // Squared length, so a quaternion shorter than about 0.001 is refused: (0, 0, 0, 0.0005) gives
    // 2.5e-7.
    if (!(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w > 1e-6f)) {
      error = "a rotation of zero length";
      return false;
    }
    rest = rest.subspan(16);
  }
  if (Has(_parts, TransformParts::Scale)) {
    if (!(pose.scale = ReplicationValue<engine::Vector3>::Read(rest.first(12), error))) return false;
  }
  return true;
}

bool TransformReplicator::IsValid(const std::optional<std::vector<uint8_t>>& value, std::string& error) const {
  Pose pose;
  return !value || Parse(*value, pose, error);
}

void TransformReplicator::ApplyRemote(const std::optional<std::vector<uint8_t>>& value) {
  Pose pose;
  std::string error;
  engine::GameObject* target = _target.get();
  // No pose (a cleared value): the object stays where it is.
  if (!value || target == nullptr || !Parse(*value, pose, error)) return;
  // Parse has succeeded by now, so a bad value never moves the object halfway.
  engine::Transform& t = target->transform();
  if (pose.position) t.position(*pose.position);
  if (pose.rotation) t.rotation(*pose.rotation);
  if (pose.scale) t.localScale(*pose.scale);
}

}  // namespace arplatform::net

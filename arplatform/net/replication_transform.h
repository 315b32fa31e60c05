// A transform replicator: chosen parts of an object's world transform (position, rotation,
// scale), sent by the holder of the authority and applied by every observer. It samples the
// transform at each flush and sends only when it changed; like any field, a version keeps late
// or reordered deliveries from moving the object back, and on an unreliable channel the last
// pose is repeated reliably once the object stops.
//
//   TransformReplicator net(group, "netTransform", gameObject, TransformParts::Position,
//                           auth.AuthToObserverDescriptor(Channel::UnreliableUnordered));
//
// Wire value: the chosen parts in the order position, rotation, scale (each as in
// replication_values.h: 12, 16, 12 bytes); every peer configures the same parts, so a value of
// another length is refused.
#pragma once

#include <cstdint>

#include "arplatform/net/replication_field.h"
#include "engine/scene/game_object.h"
#include "engine/scene/object_handle.h"

namespace arplatform::net {

enum class TransformParts : uint8_t { Position = 1, Rotation = 2, Scale = 4, All = 7 };
inline TransformParts operator|(TransformParts a, TransformParts b) {
  return static_cast<TransformParts>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
inline bool Has(TransformParts set, TransformParts part) {
  return (static_cast<uint8_t>(set) & static_cast<uint8_t>(part)) != 0;
}

class TransformReplicator : public FieldItem {
 public:
  TransformReplicator(NetworkGroup& group, std::string identifier, engine::GameObject& target, TransformParts parts,
                      DataDescriptor descriptor);
  TransformParts parts() const { return _parts; }
  // Bytes of a value for this replicator's parts.
  size_t ValueSize() const;

 protected:
  void Poll() override;
  bool IsValid(const std::optional<std::vector<uint8_t>>& bytes, std::string& error) const override;
  void ApplyRemote(const std::optional<std::vector<uint8_t>>& bytes) override;

 private:
  struct Pose {
    std::optional<engine::Vector3> position, scale;
    std::optional<engine::Quaternion> rotation;
  };
  bool Parse(const std::vector<uint8_t>& value, Pose& pose, std::string& error) const;
  std::vector<uint8_t> Sample(const engine::Transform& t) const;

  engine::Ref<engine::GameObject> _target;
  TransformParts _parts;
};

}  // namespace arplatform::net

// The networked components of the replicated Pong game's templates: the paddle's
// PlayerAvatarBehaviour and the field's PlayingFieldBehaviour have no logic of their own; like
// the ball (ball_behaviour.h) each sets up one transform replicator "netTransform" for its
// object (position only, from the object's authority to its observers, unreliable unordered,
// in the object's group) when the object's replication starts, with order 0.
#pragma once

#include <memory>

#include "arplatform/net/replication_spawner.h"
#include "engine/scene/component.h"

namespace Korvel::TORVExamples::PongHLAPI {

// The shared replication set-up of the three networked components.
class PositionReplicated : public arplatform::net::NetworkedBehaviour {
 public:
  arplatform::net::NetworkedInitializer SetupReplication(arplatform::net::NetworkedObject& object) override;

 private:
  engine::Transient<std::unique_ptr<arplatform::net::TransformReplicator>> _netTransform;
};

class PlayerAvatarBehaviour : public engine::Behaviour<PlayerAvatarBehaviour>, public PositionReplicated {};
class PlayingFieldBehaviour : public engine::Behaviour<PlayingFieldBehaviour>, public PositionReplicated {};

}  // namespace Korvel::TORVExamples::PongHLAPI

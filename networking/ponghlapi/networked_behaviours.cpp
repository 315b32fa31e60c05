/*
 * Creates the position replicator only when the returned initializer runs, and keeps it in the
 * component, which owns it from then on.
 */
#include "networking/ponghlapi/networked_behaviours.h"

namespace Korvel::TORVExamples::PongHLAPI {

arplatform::net::NetworkedInitializer PositionReplicated::SetupReplication(arplatform::net::NetworkedObject& object) {
  return {[this, &object] {
            _netTransform = object.MakeTransformReplicator("netTransform", arplatform::net::TransformParts::Position,
                                                           arplatform::net::Channel::UnreliableUnordered);
          },
          0};
}

}  // namespace Korvel::TORVExamples::PongHLAPI

// How a device's networking service reaches the session backend. Two implementations: the
// in-process hub (network_hub.h) and the ENet link to a relay (enet_transport.h).
//
// The service submits requests and polls for the backend's messages once per frame, on its
// main thread; a transport never calls back. When a link fails, the transport itself answers
// for every membership it carried: JoinRefused for those still joining, SessionClosed for those
// joined, so the service sees one kind of message whatever went wrong.
#pragma once

#include <string>
#include <vector>

#include "arplatform/net/protocol.h"

namespace arplatform::net {

class Transport {
 public:
  virtual ~Transport() = default;
  virtual void Submit(ClientMessage message) = 0;
  // Appends what has arrived since the last poll, in arrival order.
  virtual void Poll(std::vector<ServerMessage>& out) = 0;
  // The backend's version text; empty until a relay has introduced itself.
  virtual std::string BackendVersion() const = 0;
};

}  // namespace arplatform::net

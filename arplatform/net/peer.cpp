/*
 * Turns a peer's identifier into text.
 */
#include "arplatform/net/peer.h"

#include <algorithm>

namespace arplatform::net {

std::string Peer::ToString() const { return "Peer: " + Identifier.ToString(); }

std::string Peer::ToString(int idLimit) const {
  // Clamped before the cast, since a negative limit would become a huge size_t.
  const size_t n = static_cast<size_t>(std::clamp(idLimit, 0, 36));
  return "Peer: " + Identifier.ToString().substr(0, n);
}

}  // namespace arplatform::net

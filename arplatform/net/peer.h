// A member of a networking session: a GUID that the session backend assigns when the member
// joins (a device gets a new one for every join). Printable form: "Peer: " followed by the
// identifier's 36-character text form. Plain value type.
#pragma once

#include <functional>
#include <string>

#include "engine/core/guid.h"

namespace arplatform::net {

struct Peer {
  engine::Guid Identifier;

  bool IsEmpty() const { return Identifier.IsEmpty(); }
  // "Peer: 0f8fad5b-d9cb-469f-a165-70867728950e".
  std::string ToString() const;
  // The short form: "Peer: " and the first `idLimit` characters of the identifier text
  // (`idLimit` is clamped to [0, 36]).
  std::string ToString(int idLimit) const;

  bool operator==(const Peer&) const = default;
  auto operator<=>(const Peer&) const = default;
};

}  // namespace arplatform::net

template <>
struct std::hash<arplatform::net::Peer> {
  size_t operator()(const arplatform::net::Peer& p) const noexcept { return std::hash<engine::Guid>{}(p.Identifier); }
};

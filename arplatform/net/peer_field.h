// The wire encoding of a peer for message descriptions (engine/core/wire_fields.h): the peer's
// 16-byte GUID, as the relay protocol writes it.
#pragma once

#include "arplatform/net/peer.h"
#include "engine/core/wire_fields.h"

namespace arplatform::net {

struct PeerField {
  static constexpr size_t kBytes = 16;
  template <std::endian O>
  void Write(engine::ByteWriter<O>& w, const Peer& p) const {
    w.Id(p.Identifier);
  }
  template <std::endian O>
  bool Read(engine::ByteReader<O>& r, Peer& p, const char* what) const {
    return r.Id(p.Identifier, what);
  }
  Peer Sample() const { return Peer{engine::wire::Id{}.Sample()}; }
};

}  // namespace arplatform::net

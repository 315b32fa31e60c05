// libFuzzer target for the relay's session rules fed whole sequences of requests from four
// connections: raw frames through the relay's decoder, and well-formed joins, leaves, data,
// stores and disconnects built from the input so that deep states are reached. A model of the
// memberships, kept from the registry's own answers, checks the rules that matter under abuse:
// nothing reaches a connection for a membership it does not hold, every delivery carries its
// real sender from the same session, and refusals go to the requester alone.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "arplatform/net/frame_codec.h"
#include "arplatform/net/session_registry.h"

using namespace arplatform::net;

namespace {

// Input bytes become requests to a session registry, and each message it sends is checked against
// a model of who holds which slot on which connection. The harness records the requester and its
// request before calling the registry, since the message callback judges every answer against
// them. Joined adds a membership to the model; SessionClosed, a leave or a disconnect removes it.
// The model is keyed by connection and slot, so one connection can hold several memberships at
// once.
struct Membership {
  std::string session;
  Peer peer;
};
using Key = std::pair<uint64_t, uint32_t>;

[[noreturn]] void Fail(const char* rule) {
  std::fprintf(stderr, "broken rule: %s\n", rule);
  std::abort();
}

class Harness {
 public:
  Harness() {
    std::string error;
    _store = KeyValueStore::Open(":memory:", error);
    if (!_store) Fail("the in-memory store opens");
    SessionRegistry::Options options;
    // The limits are small enough for the input to hit: four connections can compete for three
    // places, a connection can name four slots but hold three, and six key names compete for four
    // entries.
    options.limits.maxPeersPerSession = 3;
    options.limits.maxMembershipsPerConnection = 3;
    options.limits.maxKeysPerSession = 4;
    options.seed = 11;
    _registry =
        std::make_unique<SessionRegistry>(*_store, options, [this](uint64_t c, ServerMessage m) { Check(c, m); });
  }

  void Request(uint64_t connection, ClientMessage message) {
    _from = connection;
    // A copy is kept because the message itself is moved into the registry below, while the
    // callback still needs to read the request.
    _request = message;
    if (const auto* join = std::get_if<JoinRequest>(&message))
      _joining = std::string(join->identifier.begin(), join->identifier.end());
    uint32_t leaving = 0;
    const bool leave = std::holds_alternative<LeaveRequest>(message);
    if (leave) leaving = std::get<LeaveRequest>(message).slot;
    _registry->Handle(connection, std::move(message));
    // The membership is dropped only after the call, so messages sent to that slot during the
    // leave still find it. Erasing a slot that was not held does nothing.
    if (leave) _model.erase({connection, leaving});
  }
  void Garbage(uint64_t connection, const std::string& error) {
    _from = connection;
    // With no request recorded, a Joined or a DataDelivery sent in answer to a malformed frame
    // counts as a broken rule.
    _request.reset();
    _registry->Refuse(connection, 0, ErrorCode::MalformedFrame, error);
  }
  void Disconnect(uint64_t connection) {
    _from = connection;
    _request.reset();
    _registry->Disconnect(connection);
    // Erasing returns the next iterator, so the loop can remove every slot of this connection
    // while walking the map.
    for (auto it = _model.begin(); it != _model.end();) it = it->first.first == connection ? _model.erase(it) : ++it;
  }
  // A peer of some membership (for forged senders and recipients), or an empty one.
  Peer SomePeer(uint8_t pick) const {
    // A quarter of the picks give an empty peer. With three memberships, pick 5 passes this test
    // (5 % 4 = 1) and takes index 5 % 3 = 2, the last one in key order.
    if (_model.empty() || pick % 4 == 0) return Peer{};
    auto it = _model.begin();
    std::advance(it, pick % _model.size());
    return it->second.peer;
  }
  size_t Members() const { return _model.size(); }

 private:
  void Check(uint64_t to, const ServerMessage& m) {
    std::visit(
        [&](const auto& msg) {
          using T = std::decay_t<decltype(msg)>;
          if constexpr (std::is_same_v<T, Joined>) {
            if (to != _from || !_request || !std::holds_alternative<JoinRequest>(*_request))
              Fail("Joined answers a join");
            if (_model.count({to, msg.slot})) Fail("a slot is joined once");
            _model[{to, msg.slot}] = {_joining, msg.self};
          } else if constexpr (std::is_same_v<T, Refused> || std::is_same_v<T, JoinRefused>) {
            if (to != _from) Fail("refusals go to the requester alone");
          } else if constexpr (std::is_same_v<T, SessionClosed>) {
            // Erasing here makes any later message to the closed slot fail the membership checks.
            if (_model.erase({to, msg.slot}) == 0) Fail("SessionClosed names a membership");
          } else if constexpr (std::is_same_v<T, DataDelivery>) {
            auto target = _model.find({to, msg.slot});
            if (target == _model.end()) Fail("data reaches members only");
            if (!_request || !std::holds_alternative<DataRequest>(*_request)) Fail("data answers a data request");
            // The sender is looked up from the connection and slot of the request, not from the
            // peer the request claims, so a forged sender that got through would differ here.
            auto sender = _model.find({_from, std::get<DataRequest>(*_request).slot});
            if (sender == _model.end()) Fail("only members send");
            if (msg.sender != sender->second.peer) Fail("the sender is stamped with its real peer");
            if (sender->second.session != target->second.session) Fail("nothing crosses sessions");
          } else if constexpr (std::is_same_v<T, PeerJoined> || std::is_same_v<T, PeerLeft> ||
                               std::is_same_v<T, ValueUpdated>) {
            if (!_model.count({to, msg.slot})) Fail("session news reaches members only");
          }
        },
        m);
  }

  // The store is declared before the registry that refers to it, so it is destroyed after it.
  std::unique_ptr<KeyValueStore> _store;
  std::unique_ptr<SessionRegistry> _registry;
  std::map<Key, Membership> _model;
  uint64_t _from = 0;
  std::optional<ClientMessage> _request;
  std::string _joining;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : _data(data), _size(size) {}
  bool More() const { return _at < _size; }
  // Past the end, reads give 0, so a truncated input still forms complete requests.
  uint8_t Byte() { return _at < _size ? _data[_at++] : 0; }
  Bytes Take(size_t n) {
    // The position never passes the size, so this subtraction cannot wrap, and a request for too
    // many bytes gives what is left.
    n = std::min(n, _size - _at);
    Bytes out(_data + _at, _data + _at + n);
    _at += n;
    return out;
  }

 private:
  const uint8_t* _data;
  size_t _size;
  size_t _at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness h;
  Reader in(data, size);
  // The cap bounds the time spent on a long input; bytes after the 256th step are ignored.
  for (int step = 0; in.More() && step < 256; ++step) {
    const uint8_t op = in.Byte();
    // The low three bits of op pick the action and the next two the connection. For op 25, 25 & 7
    // = 1 is a join and 1 + (25 >> 3 & 3) = 4 is the connection.
    const uint64_t connection = 1 + ((op >> 3) & 3);
    const uint32_t slot = in.Byte() % 4;
    switch (op & 7) {
      case 0: {  // a raw frame, as the relay decodes it
        Bytes frame = in.Take(in.Byte());
        auto decoded = DecodeClientFrame(frame);
        if (decoded) {
          h.Request(connection, std::move(*decoded.message));
        } else {
          h.Garbage(connection, decoded.error);
        }
        break;
      }
      case 1:
        h.Request(connection, JoinRequest{slot, 0, {static_cast<uint8_t>('A' + in.Byte() % 3)}, {}});
        break;
      case 2:
        h.Request(connection, LeaveRequest{slot});
        break;
      case 3:
      case 4: {
        const uint8_t flags = in.Byte() % 8;
        std::vector<Peer> recipients{h.SomePeer(in.Byte()), h.SomePeer(in.Byte())};
        // Braced initializers are evaluated left to right, so the bytes are consumed in a fixed
        // order and an input replays the same way.
        h.Request(connection, DataRequest{slot, h.SomePeer(in.Byte()), static_cast<Channel>(in.Byte() % 4), flags, 7, 1,
                                          recipients, in.Take(in.Byte() % 8)});
        break;
      }
      case 5:
        h.Request(connection, StoreValueRequest{slot, "k" + std::to_string(in.Byte() % 6), in.Take(2)});
        break;
      case 6:
        h.Disconnect(connection);
        break;
      default:
        break;
    }
  }
  return 0;
}

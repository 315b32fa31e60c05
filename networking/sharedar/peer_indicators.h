// What the two peer-pose samples share: the table of indicator objects shown at the other
// peers' poses (made from a template, out of sight until the first pose), and the parsing of the
// latency text field.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "arplatform/net/peer.h"
#include "engine/core/matrix4x4.h"
#include "engine/scene/game_object.h"
#include "engine/scene/object_handle.h"

namespace Korvel::TORVExamples::Helpers {

// Where an indicator waits until its peer's first pose arrives.
inline constexpr engine::Vector3 kIndicatorHiddenPosition{99999.0f, 99999.0f, 99999.0f};

class PeerIndicators {
 public:
  // A new indicator for `peer` from `indicatorTemplate` at the hidden position, no rotation. An
  // indicator the peer already had is destroyed first, so none is left behind.
  void Add(engine::Application& app, const engine::GameObject* indicatorTemplate, const arplatform::net::Peer& peer);
  // Places the peer's indicator at the pose (translation and rotation); ignored without one.
  void Pose(const arplatform::net::Peer& peer, const engine::Matrix4x4& pose);
  // Destroys the peer's indicator; ignored without one.
  void Remove(engine::Application& app, const arplatform::net::Peer& peer);
  void Clear(engine::Application& app);
  // The peer's indicator, or null.
  engine::GameObject* Find(const arplatform::net::Peer& peer) const;
  size_t size() const { return _table.size(); }
  // Calls `fn` (peer, indicator) for every indicator still alive.
  template <typename F>
  void ForEach(F&& fn) const {
    for (const auto& [peer, indicator] : _table)
      if (const engine::GameObject* o = indicator.get()) fn(peer, *o);
  }

 private:
  std::unordered_map<arplatform::net::Peer, engine::Ref<engine::GameObject>> _table;
};

// A decimal signed 64-bit integer with an optional sign and blanks around it; false otherwise
// (letters, an empty text, a number out of range).
bool ParsePoseLatency(std::string_view text, int64_t& latency);

}  // namespace Korvel::TORVExamples::Helpers

/*
 * Keeps at most one scene object per peer in a table of handles, and turns typed text into a
 * latency number. Add fills an entry, Pose moves its object and Remove or Clear destroys it.
 * Handles are tested before use, because an object can be gone while its entry remains.
 */
#include "networking/sharedar/peer_indicators.h"

#include <charconv>

#include "engine/scene/application.h"
#include "engine/scene/transform.h"

namespace Korvel::TORVExamples::Helpers {

using arplatform::net::Peer;
using engine::GameObject;

void PeerIndicators::Add(engine::Application& app, const GameObject* indicatorTemplate, const Peer& peer) {
  if (indicatorTemplate == nullptr) return;
  Remove(app, peer);
  GameObject* indicator = app.Instantiate(*indicatorTemplate, kIndicatorHiddenPosition, engine::Quaternion::identity());
  _table[peer] = engine::Ref<GameObject>(indicator);
}

void PeerIndicators::Pose(const Peer& peer, const engine::Matrix4x4& pose) {
  GameObject* indicator = Find(peer);
  if (indicator == nullptr) return;
  indicator->transform().position(pose.GetPosition());
  indicator->transform().rotation(pose.rotation());
}

void PeerIndicators::Remove(engine::Application& app, const Peer& peer) {
  auto it = _table.find(peer);
  if (it == _table.end()) return;
  // If the object no longer exists, only the entry is erased.
  if (GameObject* indicator = it->second.get()) app.Destroy(indicator);
  _table.erase(it);
}

void PeerIndicators::Clear(engine::Application& app) {
  for (auto& [peer, indicator] : _table)
    if (GameObject* o = indicator.get()) app.Destroy(o);
  _table.clear();
}

GameObject* PeerIndicators::Find(const Peer& peer) const {
  auto it = _table.find(peer);
  return it == _table.end() ? nullptr : it->second.get();
}

bool ParsePoseLatency(std::string_view text, int64_t& latency) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // from_chars accepts a minus but no plus, so the plus is stripped by hand. "+-5" would then
  // parse as -5, hence the second check.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // "12x" yields 12 without an error but stops at the x, so the end position is checked too. The
  // caller's latency is written only on success.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  latency = value;
  return true;
}

}  // namespace Korvel::TORVExamples::Helpers

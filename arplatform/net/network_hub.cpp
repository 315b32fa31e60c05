/*
 * Connects the devices of one process through a shared session registry and one inbox per
 * connection. An endpoint's Submit runs the registry under the hub's lock, and the registry
 * answers through Deliver, which queues messages in the receivers' inboxes. Poll advances the
 * receiver's own frame count and hands over what has fallen due. Deliver applies the impairments
 * when it queues a message, so its fate and its frame are settled before the receiver polls.
 */
#include "arplatform/net/network_hub.h"

#include <algorithm>
#include <stdexcept>

namespace arplatform::net {

// Holds the hub by shared_ptr, while the hub knows its endpoints just by number, so there is no
// ownership cycle. Destroying the endpoint is what disconnects it.
class NetworkHub::Endpoint final : public Transport {
 public:
  Endpoint(std::shared_ptr<NetworkHub> hub, uint64_t connection) : _hub(std::move(hub)), _connection(connection) {}
  ~Endpoint() override { _hub->Disconnect(_connection); }
  void Submit(ClientMessage message) override { _hub->Submit(_connection, std::move(message)); }
  void Poll(std::vector<ServerMessage>& out) override { _hub->Poll(_connection, out); }
  std::string BackendVersion() const override {
    return "TORV in-process hub (protocol " + std::to_string(kProtocolVersion) + ")";
  }

 private:
  std::shared_ptr<NetworkHub> _hub;
  uint64_t _connection;
};

std::shared_ptr<NetworkHub> NetworkHub::Create(HubOptions options) {
  // The constructor is private, which rules out make_shared. Connect needs the hub to be owned by
  // a shared_ptr, since it calls shared_from_this.
  return std::shared_ptr<NetworkHub>(new NetworkHub(std::move(options)));
}

NetworkHub::NetworkHub(HubOptions options)
    : _options(std::move(options)), _impairmentRandom(_options.impairments.seed) {
  std::string error;
  _store = KeyValueStore::Open(_options.databasePath, _options.limits, error);
  if (!_store) throw std::runtime_error(error);
  SessionRegistry::Options registryOptions;
  registryOptions.limits = _options.limits;
  registryOptions.seed = _options.seed;
  // The registry refers to the store, so the store must be opened first; it is also declared first
  // and so destroyed last. The callback may hold a plain `this` because the hub owns the registry.
  _registry = std::make_unique<SessionRegistry>(
      *_store, registryOptions, [this](uint64_t connection, ServerMessage m) { Deliver(connection, std::move(m)); });
}

std::unique_ptr<Transport> NetworkHub::Connect() {
  std::lock_guard lock(_mutex);
  const uint64_t id = _nextConnection++;
  // Creates the empty inbox; Deliver and Poll ignore a connection that has none.
  _inboxes[id];
  return std::make_unique<Endpoint>(shared_from_this(), id);
}

void NetworkHub::SetImpairments(const HubImpairments& impairments) {
  std::lock_guard lock(_mutex);
  _options.impairments = impairments;
  // Restarts the random sequence, so the same calls from here on meet the same impairments.
  // Messages already queued keep their due frames.
  _impairmentRandom.Seed(impairments.seed);
}

size_t NetworkHub::SessionCount() const {
  std::lock_guard lock(_mutex);
  return _registry->SessionCount();
}

void NetworkHub::Submit(uint64_t connection, ClientMessage message) {
  std::lock_guard lock(_mutex);
  _registry->Handle(connection, std::move(message));
}

void NetworkHub::Poll(uint64_t connection, std::vector<ServerMessage>& out) {
  std::lock_guard lock(_mutex);
  auto it = _inboxes.find(connection);
  if (it == _inboxes.end()) return;
  Inbox& inbox = it->second;
  ++inbox.frame;
  auto due = std::stable_partition(inbox.pending.begin(), inbox.pending.end(),
                                   [&](const Pending& p) { return p.dueFrame <= inbox.frame; });
  // std::sort is not stable, so `order` settles ties and keeps messages due in the same frame in
  // the order they were queued.
  std::sort(inbox.pending.begin(), due, [](const Pending& a, const Pending& b) {
    return a.dueFrame != b.dueFrame ? a.dueFrame < b.dueFrame : a.order < b.order;
  });
  for (auto p = inbox.pending.begin(); p != due; ++p) out.push_back(std::move(p->message));
  inbox.pending.erase(inbox.pending.begin(), due);
}

void NetworkHub::Disconnect(uint64_t connection) {
  std::lock_guard lock(_mutex);
  // With the inbox gone first, anything the registry sends to this connection while removing it is
  // dropped by Deliver.
  _inboxes.erase(connection);
  _registry->Disconnect(connection);
}

// Called by the registry under the lock.
void NetworkHub::Deliver(uint64_t connection, ServerMessage message) {
  auto it = _inboxes.find(connection);
  if (it == _inboxes.end()) return;
  Inbox& inbox = it->second;
  uint64_t delay = 0;
  int copies = 1;  // a duplicate arrives in the same frame as the original
  if (const auto* data = std::get_if<DataDelivery>(&message);
      data != nullptr && data->channel != Channel::ReliableOrdered) {
    const HubImpairments& imp = _options.impairments;
    const bool unreliable = !IsReliable(data->channel);
    // A rate of 0 skips the draw, so switching one impairment on or off also shifts the random
    // numbers the others get.
    if (unreliable && imp.lossRate > 0 && _impairmentRandom.NextDouble() < imp.lossRate) return;
    if (unreliable && imp.duplicateRate > 0 && _impairmentRandom.NextDouble() < imp.duplicateRate) copies = 2;
    // With maxDelayFrames 2 this is Range(1, 3), a delay of 1 or 2 frames; a setting below 1
    // counts as 1.
    if (imp.reorderRate > 0 && _impairmentRandom.NextDouble() < imp.reorderRate)
      delay = static_cast<uint64_t>(_impairmentRandom.Range(1, std::max(1, imp.maxDelayFrames) + 1));
  }
  // Poll increments the frame before comparing, so with no delay the message comes out at the next
  // Poll. At frame 7 it is due in 8, or in 10 when held back by 2.
  uint64_t due = inbox.frame + 1 + delay;
  if (const auto* data = std::get_if<DataDelivery>(&message)) {
    // If reliable data is held until frame 10, a leave queued at frame 7 moves from 8 to 10 and,
    // having the higher order number, still comes after it.
    if (IsReliable(data->channel)) inbox.reliableDue = std::max(inbox.reliableDue, due);
  } else {
    // Control (a join, a leave, a closed session) never overtakes reliable data queued before
    // it, as on the relay's link, where both share one ordered channel.
    due = std::max(due, inbox.reliableDue);
  }
  // The copy has to be queued before the original is moved from below.
  if (copies == 2) inbox.pending.push_back({due, _nextOrder++, message});
  inbox.pending.push_back({due, _nextOrder++, std::move(message)});
}

}  // namespace arplatform::net

/*
 * Ties an item to its group and, through it, to the session: registration, sending rights, dirty
 * marking and queueing all go through `_group`. Once the group has detached the item that pointer
 * is null, so MaySend is false and queued records are discarded, while identifier and id remain.
 */
#include "arplatform/net/replication_item.h"

#include "arplatform/net/replication_authority.h"
#include "arplatform/net/replication_group.h"
#include "arplatform/net/replication_session.h"

namespace arplatform::net {

ReplicatedItem::ReplicatedItem(NetworkGroup& group, std::string identifier, DataDescriptor descriptor)
    : _group(&group), _identifier(std::move(identifier)), _id(ItemIdOf(_identifier)), _descriptor(descriptor) {
  // Throws on a duplicate id before the pointer is stored. This object's destructor then does not
  // run, so the group keeps no pointer to the failed item.
  group.Register(*this);
  // A session that has greeted already asks for the state of items made later; the greeting
  // itself asks for all earlier ones.
  if (group.session()._greeted) QueuePull();
}

ReplicatedItem::~ReplicatedItem() {
  if (_group != nullptr) _group->Unregister(*this);
}

ReplicationSession* ReplicatedItem::session() const { return _group != nullptr ? &_group->session() : nullptr; }

engine::Log& ReplicatedItem::log() const {
  return _group != nullptr ? _group->session().log() : engine::Log::Current();
}

const GreedyAuthorityReplicator* ReplicatedItem::Authority() const {
  if (_group == nullptr) return nullptr;
  // Looked up on each call, so the replicator may be registered after the items that name it. The
  // cast gives null when the id belongs to another kind of item.
  return dynamic_cast<const GreedyAuthorityReplicator*>(_group->Find(_descriptor.authority));
}

bool ReplicatedItem::MaySend() const {
  if (_group == nullptr) return false;
  if (_descriptor.direction == DataDescriptor::Direction::AnyToAny) return true;
  const auto* auth = Authority();
  return auth != nullptr && auth->LocalRole() == Role::Authority;
}

bool ReplicatedItem::AcceptsFrom(const Peer& sender) const {
  if (_descriptor.direction == DataDescriptor::Direction::AnyToAny) return true;
  const auto* auth = Authority();
  return auth != nullptr && auth->AuthorityPeer() == sender;
}

void ReplicatedItem::MarkDirty() {
  if (_group != nullptr) _group->session().MarkDirty(*this);
}

void ReplicatedItem::Queue(ReplicationRecord record, Channel channel, std::vector<Peer> recipients) {
  if (_group != nullptr) _group->session().Queue(std::move(record), channel, std::move(recipients));
}

void ReplicatedItem::QueuePull() { Queue(NewRecord(RecordKind::Pull), Channel::ReliableOrdered); }

ReplicationRecord ReplicatedItem::NewRecord(RecordKind kind) const {
  ReplicationRecord r;
  r.kind = kind;
  if (_group != nullptr) r.group = _group->id();
  r.item = _id;
  return r;
}

void ReplicatedItem::LogDrop(const char* what, const Peer& sender, const std::string& why) const {
  if (_group == nullptr) return;
  const std::string from = sender.ToString(6);
  // The reason is part of the key, so one peer and item can still produce a second line when a
  // different rule refuses the data.
  _group->session().LogOnce(std::string(what) + "|" + _identifier + "|" + from + "|" + why,
                            std::string("Replication: dropped ") + what + " of \"" + _identifier + "\" from " + from +
                                ": " + why);
}

}  // namespace arplatform::net

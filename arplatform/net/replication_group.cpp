/*
 * Keeps a list of items it does not own, looks them up by id with a linear scan, and cuts the
 * links between session, group and item when either side goes away.
 */
#include "arplatform/net/replication_group.h"

#include <algorithm>
#include <stdexcept>

#include "arplatform/net/replication_item.h"
#include "arplatform/net/replication_session.h"

namespace arplatform::net {

NetworkGroup::~NetworkGroup() {
  // The items outlive the group here: nulling the back pointer makes their destructors skip
  // Unregister on a group that is gone.
  for (auto* item : _items) {
    _session->ForgetItem(*item);
    item->_group = nullptr;
  }
}

ReplicatedItem* NetworkGroup::Find(ItemId id) const {
  for (auto* item : _items)
    if (item->id() == id) return item;
  return nullptr;
}

void NetworkGroup::Register(ReplicatedItem& item) {
  if (ReplicatedItem* other = Find(item.id())) {
    throw std::invalid_argument("Network group " + _id.ToString() + " already has an item \"" + other->identifier() +
                                "\" with the id of \"" + item.identifier() + "\"");
  }
  _items.push_back(&item);
}

void NetworkGroup::Unregister(ReplicatedItem& item) {
  _session->ForgetItem(item);
  _items.erase(std::remove(_items.begin(), _items.end(), &item), _items.end());
}

void NetworkGroup::AuthorityChanged(ItemId authority) {
  // The copy keeps the loop's iterators valid when a handler registers another item in this group.
  const std::vector<ReplicatedItem*> items = _items;
  for (auto* item : items)
    if (item->descriptor().direction == DataDescriptor::Direction::AuthorityToObservers &&
        item->descriptor().authority == authority)
      item->OnAuthorityChanged();
}

}  // namespace arplatform::net

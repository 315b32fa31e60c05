// Networked fields: a value (or no value) that every peer of a group sees. Setting it on a peer
// that may send (the authority, or anyone for any-to-any fields) notifies there at once and
// replicates it at the next flush; only the latest value of a frame travels. Each value carries
// a version (a counter that every peer keeps at the highest it has seen, ties broken by the
// writer's peer id), so late, duplicated or reordered deliveries never bring an older value back
// and every peer ends on the same value. Values on an unreliable channel are sent once more on
// the reliable unordered one when they stop changing, so the last one is never lost.
//
//   NetworkedField<engine::Vector3> field(group, "fieldReplicator", descriptor);
//   auto s = field.ValueChangedIfReceiver().Subscribe([](const std::optional<Vector3>& v) {...});
//   field.SetValue(Vector3{0, 0, 1});
//
// ValueChanged fires for every change, also on the peer that set it; ValueChangedIfReceiver
// only where the change arrived from another peer. A value that does not decode as T (wrong
// length, not finite, not UTF-8) is dropped with a log line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arplatform/net/replication_item.h"
#include "arplatform/net/replication_values.h"
#include "engine/core/event.h"

namespace arplatform::net {

// The typeless part of a field: versions, sending, receiving and answering pulls.
class FieldItem : public ReplicatedItem {
 public:
  FieldItem(NetworkGroup& group, std::string identifier, DataDescriptor descriptor);
  uint64_t version() const { return _version; }

 protected:
  // Stores a new local value (nullopt: absent) and queues it. False, with a warning, when this
  // peer may not send or the value is too large.
  bool SetLocal(std::optional<std::vector<uint8_t>> bytes);
  // Whether `bytes` that arrived are a valid value (`error` says why not).
  virtual bool IsValid(const std::optional<std::vector<uint8_t>>& bytes, std::string& error) const = 0;
  // A valid value that arrived and won over the current one.
  virtual void ApplyRemote(const std::optional<std::vector<uint8_t>>& bytes) = 0;
  const std::optional<std::vector<uint8_t>>& bytes() const { return _bytes; }

  void Receive(const ReplicationRecord& record, const Peer& sender) override;
  void WriteDirty() override;
  void AfterFlush() override;
  void OnPulled(const Peer& from) override;
  void OnAuthorityChanged() override;

 private:
  ReplicationRecord CurrentRecord() const;

  std::optional<std::vector<uint8_t>> _bytes;
  uint64_t _version = 0;
  Peer _writer;  // empty: never written
  bool _settle = false;  // an unreliable value still to be repeated reliably
  bool _wrote = false;   // WriteDirty queued a value in the current flush
};

template <typename T>
class NetworkedField : public FieldItem {
 public:
  NetworkedField(NetworkGroup& group, std::string identifier, DataDescriptor descriptor)
      : FieldItem(group, std::move(identifier), descriptor) {}

  const std::optional<T>& Value() const { return _value; }
  // Replicates `value`; an equal value changes nothing. False when refused (see SetLocal).
  bool SetValue(std::optional<T> value) {
    if (value == _value) return true;
    std::optional<std::vector<uint8_t>> encoded;
    if (value) {
      encoded.emplace();
      ReplicationValue<T>::Write(*value, *encoded);
    }
    if (!SetLocal(std::move(encoded))) return false;
    _value = std::move(value);
    _changed.Invoke(_value);
    return true;
  }

  engine::Event<const std::optional<T>&>& ValueChanged() { return _changed; }
  engine::Event<const std::optional<T>&>& ValueChangedIfReceiver() { return _received; }

 protected:
  bool IsValid(const std::optional<std::vector<uint8_t>>& bytes, std::string& error) const override {
    return !bytes || ReplicationValue<T>::Read(*bytes, error).has_value();
  }
  void ApplyRemote(const std::optional<std::vector<uint8_t>>& bytes) override {
    std::string error;
    std::optional<T> value;
    if (bytes) value = ReplicationValue<T>::Read(*bytes, error);
    if (value == _value) return;
    _value = std::move(value);
    _changed.Invoke(_value);
    _received.Invoke(_value);
  }

 private:
  std::optional<T> _value;
  engine::Event<const std::optional<T>&> _changed;
  engine::Event<const std::optional<T>&> _received;
};

}  // namespace arplatform::net

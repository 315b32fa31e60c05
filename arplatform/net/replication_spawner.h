// Networked objects: template objects that exist on every peer of a replication session.
//
// NetworkSpawner::Spawn copies a template into this device's scene and tells every peer (and
// every later joiner) to make the same copy, with the same position and rotation. Each copy
// gets a NetworkedObject: the object's own network group (numbered by the spawning peer) and
// its greedy authority replicator "auth". Who holds the authority: the spawning peer, unless a
// starting role says otherwise (Observer: nobody until a peer claims it). When the object's
// replication starts, every NetworkedBehaviour on the copy returns an initializer; they run in
// ascending order (ties in component order) and make the object's replicated items.
//
//   NetworkSpawner spawner(replication, app);        // on every peer, after connecting
//   spawner.RegisterTemplate(*paddleTemplate);       // the same names on every peer
//   NetworkedObject* p = spawner.Spawn(*paddleTemplate, pos, {}, Role::Authority);
//
//   class Paddle : public engine::Behaviour<Paddle>, public NetworkedBehaviour {
//     NetworkedInitializer SetupReplication(NetworkedObject& o) override {
//       return {[this, &o] { _net = o.MakeTransformReplicator("netTransform", TransformParts::Position,
//                                                             Channel::UnreliableUnordered); }, 0};
//     }
//     engine::Transient<std::unique_ptr<TransformReplicator>> _net;
//   };
//
// Destroying the spawning peer's copy despawns it everywhere; when the spawning peer leaves, the
// other peers destroy their copies. Copies made for other peers' spawns are owned by the scene
// and go with it. Main-thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "arplatform/net/replication_authority.h"
#include "arplatform/net/replication_session.h"
#include "arplatform/net/replication_transform.h"
#include "engine/scene/application.h"
#include "engine/scene/component.h"

namespace arplatform::net {

class NetworkedObject;

// What a networked component does when its object's replication starts.
struct NetworkedInitializer {
  std::function<void()> routine;
  int order = 0;
};

// A component that takes part in its object's replication.
class NetworkedBehaviour {
 public:
  virtual ~NetworkedBehaviour() = default;
  virtual NetworkedInitializer SetupReplication(NetworkedObject& object) = 0;
};

class NetworkedObject : public engine::Behaviour<NetworkedObject> {
 public:
  // Null once the group or its session is gone.
  NetworkGroup* group() const;
  GreedyAuthorityReplicator* authority() const { return _auth.get(); }
  const GroupId& groupId() const { return _groupId; }
  bool IsSpawnedHere() const { return _spawnedHere; }
  // The first NetworkedBehaviour of the object; null when it has none.
  NetworkedBehaviour* DefaultBehaviour() const;
  // A transform replicator for this object in its group, sent by the object's authority.
  std::unique_ptr<TransformReplicator> MakeTransformReplicator(std::string identifier, TransformParts parts,
                                                               Channel channel);

  void OnDestroy() override;

 private:
  friend class NetworkSpawner;
  void Attach(ReplicationSession& session, NetworkGroup& group, const Peer& spawner, Role startingRole,
              bool spawnedHere);

  engine::Transient<std::weak_ptr<ReplicationSession* const>> _session;
  engine::Transient<GroupId> _groupId;
  engine::Transient<std::unique_ptr<GreedyAuthorityReplicator>> _auth;
  engine::Transient<bool> _spawnedHere;
};

class NetworkSpawner {
 public:
  NetworkSpawner(ReplicationSession& session, engine::Application& app);
  ~NetworkSpawner();
  NetworkSpawner(const NetworkSpawner&) = delete;
  NetworkSpawner& operator=(const NetworkSpawner&) = delete;

  // Templates are found by their object name, which must be the same on every peer.
  void RegisterTemplate(const engine::GameObject& templ);
  // The local copy, already initialized; null (with an error line) when the template is not
  // registered or the session is not connected. Role None: the default (the spawner holds the
  // authority).
  NetworkedObject* Spawn(const engine::GameObject& templ, engine::Vector3 position, engine::Quaternion rotation,
                         Role startingRole = Role::None);

  // A copy was made for another peer's spawn (after its initializers ran).
  engine::Event<NetworkedObject&>& RemoteSpawned() { return _remoteSpawned; }

 private:
  NetworkedObject* Make(const engine::GameObject& templ, const ReplicationRecord& spawn, bool here);
  void OnSpawn(const ReplicationRecord& spawn);
  void OnDespawn(const GroupId& id);

  ReplicationSession& _session;
  engine::Application& _app;
  std::map<std::string, engine::Ref<engine::GameObject>> _templates;
  std::map<GroupId, engine::Ref<engine::GameObject>> _remote;
  engine::SubscriptionSet _subscriptions;
  engine::Event<NetworkedObject&> _remoteSpawned;
};

}  // namespace arplatform::net

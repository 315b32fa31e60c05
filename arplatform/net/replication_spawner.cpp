/*
 * Turns a spawn record into a copy of a registered template with its own network group, and takes
 * the copy away again on despawn. Spawn on the originating peer and OnSpawn on the others both go
 * through Make, which instantiates the copy, attaches its group and authority, then runs the
 * behaviours' initializers. The group id ties a copy to its group on each peer. Destroying the
 * originating copy announces the despawn, and OnDespawn destroys the copies elsewhere.
 */
#include "arplatform/net/replication_spawner.h"

#include <algorithm>

#include "engine/scene/game_object.h"

namespace arplatform::net {

namespace {
const char* const kAuthorityName = "auth";
}

// Looks the group up by id at each call through a weak handle, so a removed group or an ended
// session gives null instead of a dangling pointer.
NetworkGroup* NetworkedObject::group() const {
  auto handle = _session.lock();
  return handle ? (*handle)->FindGroup(_groupId) : nullptr;
}

NetworkedBehaviour* NetworkedObject::DefaultBehaviour() const {
  auto behaviours = gameObject().GetComponents<NetworkedBehaviour>();
  return behaviours.empty() ? nullptr : behaviours.front();
}

std::unique_ptr<TransformReplicator> NetworkedObject::MakeTransformReplicator(std::string identifier,
                                                                              TransformParts parts, Channel channel) {
  NetworkGroup* g = group();
  if (g == nullptr || !_auth) return nullptr;
  return std::make_unique<TransformReplicator>(*g, std::move(identifier), gameObject(), parts,
                                               _auth->AuthToObserverDescriptor(channel));
}

void NetworkedObject::Attach(ReplicationSession& session, NetworkGroup& group, const Peer& spawner, Role startingRole,
                             bool spawnedHere) {
  _session = session.handle();
  _groupId = group.id();
  _spawnedHere = spawnedHere;
  _auth = std::make_unique<GreedyAuthorityReplicator>(group, kAuthorityName);
  // Runs on each peer with the same spawner and role from the record, so the copies start out
  // agreeing without a claim. None becomes Authority; Observer leaves the object with no authority
  // holder.
  _auth->SetInitialRole(spawner, startingRole == Role::None ? Role::Authority : startingRole);
}

void NetworkedObject::OnDestroy() {
  auto handle = _session.lock();
  // The replicator refers to the group, so it goes before RemoveGroup, and it is released even
  // when the session has ended.
  _auth.reset();
  if (!handle) return;
  ReplicationSession& session = **handle;
  // Only the originating copy announces; a copy destroyed on another peer just removes its own
  // local group.
  if (_spawnedHere) session.AnnounceDespawn(_groupId);
  session.RemoveGroup(_groupId);
}

NetworkSpawner::NetworkSpawner(ReplicationSession& session, engine::Application& app) : _session(session), _app(app) {
  _subscriptions.Add(session.SpawnReceived().Subscribe([this](const ReplicationRecord& r) { OnSpawn(r); }));
  _subscriptions.Add(session.DespawnReceived().Subscribe([this](const GroupId& id) { OnDespawn(id); }));
}

NetworkSpawner::~NetworkSpawner() = default;

void NetworkSpawner::RegisterTemplate(const engine::GameObject& templ) {
  _templates[templ.name] = engine::Ref<engine::GameObject>(const_cast<engine::GameObject*>(&templ));
}

NetworkedObject* NetworkSpawner::Make(const engine::GameObject& templ, const ReplicationRecord& spawn, bool here) {
  engine::GameObject* copy = _app.Instantiate(templ, spawn.position, spawn.rotation);
  if (copy == nullptr) return nullptr;
  auto* networked = copy->GetComponent<NetworkedObject>();
  if (networked == nullptr) networked = copy->AddComponent<NetworkedObject>();
  // The spawning peer made the group before the copy; other peers adopt the spawner's numbering.
  NetworkGroup& group = here ? *_session.FindGroup(spawn.group) : _session.AdoptSpawnedGroup(spawn.group);
  // Must come before the initializer routines, because MakeTransformReplicator returns null until
  // the group and the authority are set.
  networked->Attach(_session, group, spawn.group.origin, spawn.role, here);

  std::vector<NetworkedInitializer> initializers;
  for (NetworkedBehaviour* b : copy->GetComponents<NetworkedBehaviour>()) {
    NetworkedInitializer init = b->SetupReplication(*networked);
    if (init.routine) initializers.push_back(std::move(init));
  }
  // Orders 5 and -1 run as -1, 5; the stable sort keeps equal orders in component order.
  std::stable_sort(initializers.begin(), initializers.end(),
                   [](const NetworkedInitializer& a, const NetworkedInitializer& b) { return a.order < b.order; });
  for (auto& init : initializers) init.routine();
  return networked;
}

NetworkedObject* NetworkSpawner::Spawn(const engine::GameObject& templ, engine::Vector3 position,
                                       engine::Quaternion rotation, Role startingRole) {
  auto it = _templates.find(templ.name);
  // Another object that merely shares a registered name is refused too, since the other peers find
  // their template by name alone.
  if (it == _templates.end() || it->second.get() != &templ) {
    _session.log().Error("Replication: cannot spawn \"" + templ.name + "\": the template is not registered");
    return nullptr;
  }
  if (!_session.IsConnected()) {
    _session.log().Error("Replication: cannot spawn \"" + templ.name + "\": not connected");
    return nullptr;
  }
  ReplicationRecord spawn;
  spawn.kind = RecordKind::Spawn;
  spawn.group = _session.CreateSpawnedGroup().id();
  spawn.templateName = templ.name;
  spawn.position = position;
  spawn.rotation = rotation;
  spawn.role = startingRole;
  NetworkedObject* object = Make(templ, spawn, true);
  if (object == nullptr) {
    _session.RemoveGroup(spawn.group);
    return nullptr;
  }
  // Announced only after Make succeeded, so a failed copy is never announced to other peers. The
  // record is moved from here and must not be used afterwards.
  _session.AnnounceSpawn(std::move(spawn));
  return object;
}

void NetworkSpawner::OnSpawn(const ReplicationRecord& spawn) {
  auto it = _templates.find(spawn.templateName);
  engine::GameObject* templ = it == _templates.end() ? nullptr : it->second.get();
  if (templ == nullptr) {
    _session.log().Warning("Replication: dropped a spawn of \"" + spawn.templateName + "\" from " +
                           spawn.group.origin.ToString(6) + ": no such template here");
    return;
  }
  NetworkedObject* object = Make(*templ, spawn, false);
  if (object == nullptr) return;
  _remote[spawn.group] = engine::Ref<engine::GameObject>(&object->gameObject());
  _remoteSpawned.Invoke(*object);
}

void NetworkSpawner::OnDespawn(const GroupId& id) {
  auto it = _remote.find(id);
  // Spawns this peer made itself or dropped have no entry here and are ignored.
  if (it == _remote.end()) return;
  engine::GameObject* object = it->second.get();
  _remote.erase(it);
  _session.RemoveGroup(id);
  if (object != nullptr) _app.Destroy(object);
}

}  // namespace arplatform::net

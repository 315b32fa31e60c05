// ARMeshManager: a scene component that meshes the surroundings on the current session while
// it is enabled: it asks the session for meshing and keeps one scene object per mesh block
// under a root object "ARMeshRoot", named "MeshBlock X_Y_Z", each with a MeshFilter and
// MeshRenderer showing the block and, where the physics layer is built, a MeshCollider on the
// physics layer `meshLayerName` (named on a free layer from 8 up when no layer has that name yet;
// empty means the Default layer). Objects share the session's block meshes, so they follow
// every update. meshBlocksUpdated is raised after the objects are up to date.
//
// ClearMeshObjects destroys every object it made and starts the session's mesh afresh;
// destroying or disabling the manager destroys them too.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "arplatform/session_follower.h"
#include "engine/render/material.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace arplatform {

class ARMeshManager : public engine::Behaviour<ARMeshManager> {
 public:
  std::string meshLayerName;
  bool useInvisibleMaterial = false;  // an invisible material that still hides what lies behind
  bool generateColliders = true;
  engine::MaterialPtr meshMaterial;  // null: a pale, half-transparent lit material


  // The followed session's mesh, or null.
  ARMesh* mesh() const;
  void ClearMeshObjects();
  engine::GameObject* meshRoot() const { return _root.get(); }
  int meshObjectCount() const { return static_cast<int>(_objects.size()); }
  // The physics layer the block objects are on.
  int meshLayer() const { return _layer; }

  engine::Event<ARMesh&>& meshBlocksUpdated() { return _updated; }

  void OnEnable() override {
    Wire();
    _follower.Start(app());
  }
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

 private:
  void Wire();
  void OnBlocksUpdated(ARMesh& mesh);
  void DestroyObjects();
  int ResolveLayer();
  engine::MaterialPtr CurrentMaterial();

  engine::Transient<SessionFollower> _follower;
  engine::Transient<engine::Subscription> _meshSubscription;
  engine::Transient<engine::Ref<engine::GameObject>> _root;
  engine::Transient<std::map<std::tuple<int, int, int>, engine::Ref<engine::GameObject>>> _objects;
  engine::Transient<engine::MaterialPtr> _defaultMaterial, _invisibleMaterial, _appliedMaterial;
  engine::Transient<int> _layer = 0;
  engine::Event<ARMesh&> _updated;
};

}  // namespace arplatform

/*
 * Shows a session's mesh as scene objects, one per block, under a common root. The follower
 * reports session changes, on which the manager requests or releases meshing and moves its
 * subscription; block notifications then create or refresh the objects. Objects are keyed by block
 * coordinates, and the mesh data stays shared with ARMesh, so later changes to a block need no
 * copying here.
 */
#include "arplatform/ar_mesh_manager.h"

#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/application.h"
#ifdef TORV_ARPLATFORM_PHYSICS
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_world.h"
#endif

namespace arplatform {

void ARMeshManager::Wire() {
  // Unsubscribing comes first, so no notification from the old session can recreate objects while
  // they are being torn down. A disposed session is not asked to release the feature.
  _follower.onSessionChanged = [this](ARSession* previous, ARSession* next) {
    _meshSubscription.Reset();
    if (previous && previous->state() != ARSessionState::Disposed) previous->ReleaseFeature(ARFeature::Meshing);
    DestroyObjects();
    if (next) {
      next->RequestFeature(ARFeature::Meshing);
      _meshSubscription = next->mesh().meshBlocksUpdated().Subscribe([this](ARMesh& mesh) { OnBlocksUpdated(mesh); });
    }
  };
}

ARMesh* ARMeshManager::mesh() const {
  ARSession* s = _follower.session();
  return s ? &s->mesh() : nullptr;
}

// Looks the name up first, then claims the first unnamed layer from 8 upward. An empty name, a
// full table or a build without physics gives layer 0.
int ARMeshManager::ResolveLayer() {
#ifdef TORV_ARPLATFORM_PHYSICS
  if (meshLayerName.empty()) return 0;
  auto& layers = app().Service<engine::PhysicsWorld>().layers();
  if (int layer = layers.NameToLayer(meshLayerName); layer >= 0) return layer;
  for (int i = 8; i < engine::PhysicsLayers::kLayerCount; ++i) {
    if (!layers.LayerToName(i).empty()) continue;
    layers.SetLayerName(i, meshLayerName);
    return i;
  }
  app().log().Warning("ARMeshManager: no free physics layer for \"" + meshLayerName + "\"; mesh blocks use Default");
#endif
  return 0;
}

// The invisible material takes precedence over meshMaterial, which takes precedence over the
// built-in one. Both built-in materials are created once and kept, because Update detects changes
// by comparing pointers.
engine::MaterialPtr ARMeshManager::CurrentMaterial() {
  if (useInvisibleMaterial) {
    if (!_invisibleMaterial) _invisibleMaterial = engine::Material::DepthOnly();
    return _invisibleMaterial;
  }
  if (meshMaterial) return meshMaterial;
  if (!_defaultMaterial) {
    _defaultMaterial = engine::Material::Lit(engine::Color(0.55f, 0.85f, 1.0f, 0.45f));
    _defaultMaterial->name = "ARMesh";
  }
  return _defaultMaterial;
}

void ARMeshManager::OnBlocksUpdated(ARMesh& mesh) {
  _layer = ResolveLayer();
  if (!_root) _root = app().CreateObject("ARMeshRoot");
  engine::MaterialPtr material = CurrentMaterial();
  _appliedMaterial = material;
  for (size_t index : mesh.updatedBlocks()) {
    const ARMeshBlock& block = mesh.blocks()[index];
    auto key = std::make_tuple(block.x, block.y, block.z);
    // Indexing adds an empty entry for an unknown block, which then reads as null and leads to
    // creation below.
    engine::GameObject* object = _objects[key].get();
    if (object == nullptr) {
      object = app().CreateObject("MeshBlock " + std::to_string(block.x) + "_" + std::to_string(block.y) + "_" +
                                  std::to_string(block.z));
      object->transform().SetParent(&_root->transform(), false);
      // Layer and collider are settled when the object is created; later changes to those settings
      // affect only blocks created afterwards.
      object->layer = _layer;
      object->AddComponent<engine::MeshFilter>();
      object->AddComponent<engine::MeshRenderer>()->sharedMaterial = material;
#ifdef TORV_ARPLATFORM_PHYSICS
      if (generateColliders) object->AddComponent<engine::MeshCollider>();
#endif
      _objects[key] = object;
    }
    auto* filter = object->GetComponent<engine::MeshFilter>();
    // Blocks change in place, so the pointer differs only for a new object or when ARMesh was
    // cleared and built a fresh mesh for the same coordinates.
    if (filter->sharedMesh != block.mesh) filter->mesh(block.mesh);
#ifdef TORV_ARPLATFORM_PHYSICS
    if (auto* collider = object->GetComponent<engine::MeshCollider>(); collider && collider->sharedMesh != block.mesh)
      collider->sharedMesh = block.mesh;
#endif
  }
  // Raised last, so listeners find the scene objects already matching the mesh.
  _updated.Invoke(mesh);
}

void ARMeshManager::Update() {
  engine::MaterialPtr material = CurrentMaterial();
  // Material settings are plain values that can change at any time, so they are polled here; an
  // unchanged choice ends the call.
  if (material == _appliedMaterial) return;
  _appliedMaterial = material;
  for (auto& [key, object] : _objects)
    if (object)
      if (auto* renderer = object->GetComponent<engine::MeshRenderer>()) renderer->sharedMaterial = material;
}

// The root stays, so the next block update can reuse it.
void ARMeshManager::DestroyObjects() {
  for (auto& [key, object] : _objects) app().Destroy(object.get());
  _objects.clear();
}

// Removes the objects and also makes ARMesh forget what was seen. Without the second step,
// surfaces already seen would count as known and not bring their blocks back.
void ARMeshManager::ClearMeshObjects() {
  DestroyObjects();
  if (ARMesh* m = mesh()) m->Clear();
}

void ARMeshManager::OnDisable() {
  _follower.Stop();
  DestroyObjects();
}

void ARMeshManager::OnDestroy() {
  _follower.Stop();
  DestroyObjects();
  // The root goes only here; disabling keeps it for the next time the component runs.
  app().Destroy(_root.get());
  _root.reset();
}

}  // namespace arplatform

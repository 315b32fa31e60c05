// Test helpers for engine/physics: an Application with an empty scene loaded, object builders
// and a log recorder. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/scene/application.h"

namespace engine::physics_test {

constexpr float kStep = 0.02f;

class PhysicsFixture : public ::testing::Test {
 protected:
  PhysicsFixture() {
    app.AddSceneToBuild("Physics.scene", [](Scene&) {});
    app.LoadScene(0);
    _logSubscription = app.log().logMessageReceived().Subscribe(
        [this](const std::string& message, const std::string&, LogType type) {
          if (type != LogType::Log) problems.push_back(message);
        });
    app.Frame(0.0f);  // loads the scene and runs the step at time 0
  }

  PhysicsWorld& world() { return app.Service<PhysicsWorld>(); }

  // Runs `count` frames of one fixed step each.
  void Steps(int count) {
    for (int i = 0; i < count; ++i) app.Frame(kStep);
  }

  GameObject* Object(const std::string& name, Vector3 position = {}, Quaternion rotation = {}) {
    GameObject* o = app.CreateObject(name);
    o->transform().position(position);
    o->transform().rotation(rotation);
    return o;
  }
  GameObject* StaticBox(const std::string& name, Vector3 position, Vector3 size, Quaternion rotation = {}) {
    GameObject* o = Object(name, position, rotation);
    o->AddComponent<BoxCollider>()->size = size;
    return o;
  }
  // A 20 m × 1 m × 20 m slab whose top face lies at y = 0.
  GameObject* Ground() { return StaticBox("Ground", {0, -0.5f, 0}, {20, 1, 20}); }
  GameObject* Ball(const std::string& name, Vector3 position, float radius = 0.5f, float mass = 1.0f) {
    GameObject* o = Object(name, position);
    o->AddComponent<SphereCollider>()->radius = radius;
    auto* rb = o->AddComponent<Rigidbody>();
    rb->mass = mass;
    return o;
  }

  bool LoggedContaining(const std::string& text) const {
    for (const auto& p : problems)
      if (p.find(text) != std::string::npos) return true;
    return false;
  }

  Application app;
  std::vector<std::string> problems;  // warning, error and exception lines

 private:
  Subscription _logSubscription;
};

// A square grid mesh in the xz plane at height y, facing up, `cells` × `cells` quads of size `cell`.
inline std::shared_ptr<Mesh> GridMesh(int cells, float cell, float y = 0.0f) {
  auto mesh = std::make_shared<Mesh>();
  std::vector<Vector3> v;
  std::vector<int> t;
  int n = cells + 1;
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) v.push_back({x * cell, y, z * cell});
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
      t.insert(t.end(), {a, c, b, b, c, d});  // Cross(v1 - v0, v2 - v0) points up
    }
  mesh->SetVertices(std::move(v));
  mesh->SetTriangles(std::move(t));
  return mesh;
}

}  // namespace engine::physics_test

/*
 * Checks that a child's world pose follows its parent and survives un-parenting.
 */
#include <gtest/gtest.h>

#include "engine/scene/application.h"

using namespace engine;

TEST(Transform, WorldPoseComposesThroughParents) {
  Application app;
  app.AddSceneToBuild("S.scene", [](Scene&) {});
  app.LoadScene(0);
  app.Frame(0);
  GameObject* p = app.CreateObject("p");
  GameObject* c = app.CreateObject("c");
  p->transform().position({1, 0, 0});
  p->transform().rotation(Quaternion::Euler(0, 90, 0));
  c->transform().SetParent(&p->transform(), false);
  c->transform().localPosition({0, 0, 1});
  Vector3 w = c->transform().position();
  // The parent's 90 degree yaw turns the local offset (0, 0, 1) into (1, 0, 0), and adding its
  // position (1, 0, 0) gives x = 2.
  EXPECT_NEAR(w.x, 2, 1e-5f);
  EXPECT_NEAR(w.z, 0, 1e-5f);
  // Re-parenting with the world pose kept.
  c->transform().SetParent(nullptr, true);
  EXPECT_NEAR(c->transform().position().x, 2, 1e-5f);
  EXPECT_EQ(c->transform().parent(), nullptr);
  // From (2, 0, 0) this target lies straight along +z.
  c->transform().LookAt({2, 0, 5});
  Vector3 f = c->transform().forward();
  EXPECT_NEAR(f.z, 1, 1e-5f);
}

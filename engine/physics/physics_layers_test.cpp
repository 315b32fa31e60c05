/*
 * Checks the layer table first as a plain PhysicsLayers with no Application behind it, then
 * through LayerMask, which looks names up in the world of the Application it is given. The
 * expectations pin down the edges: indexes just outside 0 to 31, the empty name, duplicate names,
 * and pairs given in either order. Looking up the name of a bad index gives an empty string, while
 * naming a layer or using the matrix with one throws std::invalid_argument.
 */
#include "engine/physics/physics_layers.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "engine/physics/layer_mask.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/application.h"

using namespace engine;

TEST(PhysicsLayers, LayerZeroIsDefaultAndOthersStartUnnamed) {
  PhysicsLayers layers;
  EXPECT_EQ(layers.LayerToName(0), "Default");
  EXPECT_EQ(layers.NameToLayer("Default"), 0);
  EXPECT_EQ(layers.LayerToName(5), "");
  EXPECT_EQ(layers.LayerToName(32), "");
  EXPECT_EQ(layers.LayerToName(-1), "");
  EXPECT_EQ(layers.NameToLayer(""), -1);  // unnamed layers are not found by the empty name
  EXPECT_EQ(layers.NameToLayer("Target"), -1);

  layers.SetLayerName(8, "Target");
  EXPECT_EQ(layers.NameToLayer("Target"), 8);
  EXPECT_EQ(layers.LayerToName(8), "Target");
  layers.SetLayerName(8, "");
  EXPECT_EQ(layers.NameToLayer("Target"), -1);
}

TEST(PhysicsLayers, RefusesBadNamesWithClearMessages) {
  PhysicsLayers layers;
  layers.SetLayerName(9, "ARMeshLiDAR");
  struct Case {
    int layer;
    const char* name;
    const char* message;
  };
  // Covers both sides of the range 1 to 31 and a name that layer 9 already holds. The text is
  // matched as a substring, so the rest of the message may change freely.
  for (const Case& c : {Case{0, "Floor", "layer 0 cannot be named"}, Case{32, "Floor", "layer 32 cannot be named"},
                        Case{-3, "Floor", "layer -3 cannot be named"},
                        Case{10, "ARMeshLiDAR", "already belongs to layer 9"}}) {
    try {
      layers.SetLayerName(c.layer, c.name);
      // Reached only when SetLayerName returns normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no error for layer " << c.layer;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  layers.SetLayerName(9, "ARMeshLiDAR");  // renaming a layer to its own name is fine
  EXPECT_EQ(layers.NameToLayer("ARMeshLiDAR"), 9);
}

TEST(PhysicsLayers, CollisionMatrixStartsFullAndStaysSymmetric) {
  PhysicsLayers layers;
  for (int a = 0; a < 32; ++a) EXPECT_EQ(layers.CollisionMask(a), 0xFFFFFFFFu);
  uint64_t before = layers.version();
  layers.IgnoreLayerCollision(3, 7);
  EXPECT_TRUE(layers.GetIgnoreLayerCollision(3, 7));
  EXPECT_TRUE(layers.GetIgnoreLayerCollision(7, 3));
  EXPECT_FALSE(layers.GetIgnoreLayerCollision(3, 3));
  // Layer 7 loses only bit 3, which leaves 0xFFFFFFF7, although the call named layer 3 first.
  EXPECT_EQ(layers.CollisionMask(7), ~(1u << 3));
  EXPECT_GT(layers.version(), before);
  before = layers.version();
  layers.IgnoreLayerCollision(7, 3);  // no change, no new version
  EXPECT_EQ(layers.version(), before);
  layers.IgnoreLayerCollision(7, 3, false);
  EXPECT_FALSE(layers.GetIgnoreLayerCollision(3, 7));
  EXPECT_THROW(layers.IgnoreLayerCollision(0, 32), std::invalid_argument);
  EXPECT_THROW(layers.GetIgnoreLayerCollision(-1, 0), std::invalid_argument);
}

TEST(LayerMask, GetMaskCombinesNamedLayersOfItsApplicationOnly) {
  Application app, other;
  app.Service<PhysicsWorld>().layers().SetLayerName(8, "Target");
  app.Service<PhysicsWorld>().layers().SetLayerName(10, "ARMeshLiDAR");
  EXPECT_EQ(LayerMask::GetMask(app, "Target", "ARMeshLiDAR").value, (1u << 8) | (1u << 10));
  // An unknown name adds no bit, so only bit 0 of "Default" remains.
  EXPECT_EQ(LayerMask::GetMask(app, "Default", "Nonexistent").value, 1u);
  EXPECT_EQ(LayerMask::GetMask(other, "Target").value, 0u);
  EXPECT_EQ(LayerMask::NameToLayer(app, "ARMeshLiDAR"), 10);
  EXPECT_EQ(LayerMask::LayerToName(app, 8), "Target");

  LayerMask m = LayerMask::Layer(8) | LayerMask::Layer(3);
  EXPECT_TRUE(m.Contains(8));
  EXPECT_FALSE(m.Contains(4));
  // Contains has to reject 40 before shifting, because shifting a 32-bit value by 40 is undefined.
  EXPECT_FALSE(m.Contains(40));
  EXPECT_EQ(LayerMask::Layer(32).value, 0u);
}

/*
 * Runs the placement reticle in a small scene of its own and checks when a tap places an item,
 * what the ring and its texts show, and which lines are logged. ReticleFixture builds the scene
 * and keeps the settings, the mission and the collected log lines that the tests share. A test
 * aims the camera or moves the car, steps frames so that the reticle searches again, then taps and
 * reads the result. The car has to be placed before anything can be asked about the flag, because
 * the flag's distance is measured from it. The last test leaves the reticle out and asks
 * BlockUIExtensions directly about screen points.
 */
#include "cargame/reticle/ar_placement_reticle.h"

#include <gtest/gtest.h>

#include "cargame/car/car_controller.h"
#include "cargame/core/game_manager.h"
#include "cargame/core/logger.h"
#include "cargame/missions/player_mission_manager.h"
#include "cargame/reticle/block_ui_extensions.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/ui_test_fixture.h"

using namespace engine;

namespace {

// A floor box on the mesh layer, a camera 2 m above the origin looking straight down, and a
// mission of a car (without a body, so it stays where it is put) and one flag 1 m away at least.
struct ReticleFixture : engine::testing::UIFixture {
  std::vector<std::string> lines;
  Subscription sub;
  std::shared_ptr<GlobalGameSettings> settings = std::make_shared<GlobalGameSettings>();
  std::shared_ptr<PlayerMission> mission = std::make_shared<PlayerMission>();
  GameObject* floor = nullptr;
  Camera* camera = nullptr;

  ReticleFixture() {
    // Subscribed before the manager exists, so lines from the first frames of the search are
    // counted too. The lambda holds `this`, so the fixture must stay where it was built.
    sub = app.log().logMessageReceived().Subscribe(
        [this](const std::string& m, const std::string&, LogType) { lines.push_back(m); });
    app.Service<PhysicsWorld>().layers().SetLayerName(8, "ARMeshLiDAR");
    floor = app.CreateObject("Floor");
    floor->layer = 8;
    // The box is 0.1 m thick and centred at -0.05, which puts its top face at y = 0, the height at
    // which the tests expect the visual.
    floor->transform().position({0, -0.05f, 0});
    floor->AddComponent<BoxCollider>()->size = {20, 0.1f, 20};
    GameObject* cam = app.CreateObject("Camera");
    cam->tag = "MainCamera";
    camera = cam->AddComponent<Camera>();
    Aim({0, 2, 0});
    // Two separate material objects: the tests compare pointers, not colours, to tell which state
    // the ring is in.
    settings->AvailableReticleMaterial = Material::Unlit(Color(0, 1, 0));
    settings->UnavailableReticleMaterial = Material::Unlit(Color(1, 0, 0));
    app.CreateObject("GameManager")->AddComponent<GameManager>()->globalGameSettings = settings;
    GameObject* car = app.activeScene()->CreateTemplate("Car");
    car->AddComponent<CarController>();
    GameObject* flag = app.activeScene()->CreateTemplate("Flag");
    mission->PlayerItems.push_back(PlayerItem{.ItemType = ItemType::Car, .Template = Ref<GameObject>(car)});
    mission->PlayerItems.push_back(
        PlayerItem{.ItemType = ItemType::Flag, .Priority = 1, .MinDistance = 1.0f, .Template = Ref<GameObject>(flag)});
    GameObject* m = app.CreateObject("PlayerMissionManager");
    // The object stays inactive while the manager is added and filled in, so that it starts with
    // its camera and mission already set.
    m->SetActive(false);
    auto* manager = m->AddComponent<PlayerMissionManager>();
    manager->mainCamera = Ref<Camera>(camera);
    manager->playerMissions.push_back(mission);
    m->SetActive(true);
    Step(3);
  }
  void Aim(Vector3 at) {
    camera->transform().SetPositionAndRotation(at, Quaternion::Euler(90, 0, 0));
  }
  PlayerMissionManager* manager() { return PlayerMissionManager::Instance(app); }
  // The reticle still waiting for a tap: the car's at first, the flag's once the car is placed.
  // Null when each reticle under the manager has placed its object.
  ARPlacementReticle* Waiting() {
    for (const auto& child : manager()->gameObject().children())
      if (auto* r = child->GetComponent<ARPlacementReticle>(); r && !r->objectPlaced) return r;
    return nullptr;
  }
  // Passes true to search inactive objects as well, since the visual is inactive while hidden.
  MeshRenderer* Ring(ARPlacementReticle* r) { return r->gameObject().GetComponentInChildren<MeshRenderer>(true); }
  // The distance's unit: the visual's second text.
  Text* Unit(ARPlacementReticle* r) {
    // With fewer than two texts, at() throws and the test fails there instead of reading past the
    // end.
    std::vector<Text*> texts;
    r->customReticle->GetComponentsInChildren<Text>(texts, true);
    return texts.at(1);
  }
  // Matches whole lines, not parts of them.
  size_t Count(const std::string& text) const { return static_cast<size_t>(std::count(lines.begin(), lines.end(), text)); }
  // The car stands exactly `dx` metres in x from the reticle visual, at its height.
  void CarAt(float dx) {
    // The first step brings the visual to the current hit before its position is read; the second
    // lets the reticle measure from the car's new place. Needs a placed car and a waiting reticle.
    // With the visual at x = 0, a dx of 0.99 puts the car at x = -0.99.
    Step();
    Vector3 visual = Waiting()->customReticle->transform().position();
    CarController::Instance(app)->transform().position({visual.x - dx, visual.y, visual.z});
    Step();
  }
  GameObject* MakeButton(const std::string& name, Rect rect) {
    GameObject* o = app.CreateObject(name);
    o->AddComponent<Button>()->rect = rect;
    return o;
  }
};

}  // namespace

TEST(ARPlacementReticle, TheCarIsPlacedWithoutADistanceAtTheHit) {
  ReticleFixture f;
  ARPlacementReticle* r = f.Waiting();
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->customReticle);
  EXPECT_TRUE(r->customReticle->activeSelf()) << "shown at the floor under the camera";
  EXPECT_TRUE(Vector3::ApproxEqual(r->customReticle->transform().position(), {0, 0, 0}));
  EXPECT_EQ(r->reticleOverlayText->text, "") << "no car yet: no distance";
  EXPECT_FALSE(f.Unit(r)->enabled()) << "no unit without a distance";
  // The car's reticle has no distance to judge, so its ring keeps a material of its own instead of
  // turning to the available one.
  EXPECT_NE(f.Ring(r)->sharedMaterial, f.settings->AvailableReticleMaterial);
  EXPECT_GE(f.Count("(0.00, 2.00, 0.00)"), 2u) << "the camera's position, every frame of the search";
  f.Tap({540, 960});
  EXPECT_TRUE(r->objectPlaced);
  EXPECT_FALSE(r->customReticle->activeSelf());
  EXPECT_EQ(f.Count("Object Created..."), 1u);
  // The baseline is read after the tap. Three more frames must add exactly three lines; if the
  // car's reticle were still searching they would add six.
  size_t searching = f.Count("(0.00, 2.00, 0.00)");
  f.Step(3);
  EXPECT_EQ(f.Count("(0.00, 2.00, 0.00)"), searching + 3) << "only the flag's reticle searches now";
}

TEST(ARPlacementReticle, SpotsNearerThanTheMinimumDistanceAreRefused) {
  ReticleFixture f;
  f.Tap({540, 960});  // the car
  ARPlacementReticle* flag = f.Waiting();
  ASSERT_NE(flag, nullptr);
  // 0.99 m is shown rounded to one decimal, as "1", the same text as the allowed 1.0 m below. Only
  // the ring's material tells the two apart.
  f.CarAt(0.99f);
  EXPECT_EQ(f.Ring(flag)->sharedMaterial, f.settings->UnavailableReticleMaterial);
  EXPECT_EQ(flag->reticleOverlayText->text, "1");
  f.Tap({540, 960});
  EXPECT_FALSE(flag->objectPlaced);
  // The limit is inclusive: exactly the minimum distance is allowed.
  f.CarAt(1.0f);
  EXPECT_EQ(f.Ring(flag)->sharedMaterial, f.settings->AvailableReticleMaterial);
  EXPECT_EQ(flag->reticleOverlayText->text, "1");
  f.CarAt(1.46f);
  EXPECT_EQ(flag->reticleOverlayText->text, "1.5");
  EXPECT_EQ(flag->distanceToCar(), 1.46f);
  EXPECT_TRUE(f.Unit(flag)->enabled());
  EXPECT_EQ(f.Unit(flag)->text, "m");
  // At full scale the number's rectangle ends 4 pixels right of the ring's centre and the unit's
  // begins 16 pixels right of it.
  EXPECT_LT(flag->reticleOverlayText->rect.x + flag->reticleOverlayText->rect.width, f.Unit(flag)->rect.x)
      << "the unit stands right of the number";
  // Back to the exact limit, so that the tap itself, and not just the ring's material, is checked
  // there.
  f.CarAt(1.0f);
  f.Tap({540, 960});
  EXPECT_TRUE(flag->objectPlaced);
}

TEST(ARPlacementReticle, TouchesOnTheUIDoNotPlaceExceptOnTheLog) {
  ReticleFixture f;
  f.MakeButton("RestartButton", {0, 0, 400, 200});
  GameObject* log = f.app.CreateObject("Logger");
  // The log covers x from 200 to 800 and the button x from 0 to 400, so (100, 100) hits the button
  // alone and (300, 100) hits both.
  log->AddComponent<Image>()->rect = {200, 0, 600, 150};  // overlaps the button's right half
  f.Step();
  ARPlacementReticle* r = f.Waiting();
  f.Tap({100, 100});  // the button alone
  EXPECT_FALSE(r->objectPlaced);
  // Two fingers: only the first counts, and it is on the button.
  f.app.input().QueueTouchDown(0, {100, 100});
  // The second finger is on open floor, where it would place the car if it were considered.
  f.app.input().QueueTouchDown(1, {540, 960});
  f.Step();
  f.app.input().QueueTouchUp(0, {100, 100});
  f.app.input().QueueTouchUp(1, {540, 960});
  f.Step(2);
  EXPECT_FALSE(r->objectPlaced);
  // One ignored name under the finger is enough to let the touch through, even with the button
  // there as well.
  f.Tap({300, 100});  // the log over the button
  EXPECT_TRUE(r->objectPlaced);
}

TEST(ARPlacementReticle, AHeldTouchAndNoSurfacePlaceNothing) {
  ReticleFixture f;
  ARPlacementReticle* r = f.Waiting();
  GameObject* button = f.MakeButton("Early", {0, 0, 200, 200});
  f.Step();
  f.app.input().QueueTouchDown(0, {100, 100});  // begins on the button
  f.Step();
  // Removing the button leaves nothing to block the finger, so only the rule that a touch must be
  // beginning keeps the car from being placed.
  f.app.Destroy(button);
  f.Step(3);  // the finger stays down on what is now the room: no longer beginning
  EXPECT_FALSE(r->objectPlaced);
  f.app.input().QueueTouchUp(0, {100, 100});
  f.Step();
  f.Aim({0, 2, 0});
  f.camera->transform().rotation(Quaternion::Euler(-90, 0, 0));  // looking at the sky
  // One frame with the new view, so that the earlier hit on the floor is gone before the tap.
  f.Step();
  f.Tap({540, 960});
  EXPECT_FALSE(r->objectPlaced) << "no hit: nothing to place on";
  // Exactly one line: the tap is answered once, not again in each frame without a hit.
  EXPECT_EQ(f.Count("Nothing placed: no surface under the reticle; aim at the floor until the ring shows"), 1u);
}

TEST(ARPlacementReticle, FacesSteeperThanTheSettingAreNeverAllowed) {
  ReticleFixture f;
  f.settings->MaxPlacementSlopeDegrees = 30.0f;
  GameObject* wall = f.app.CreateObject("Wall");
  wall->layer = 8;
  // The wall spans y from 0 to 2 with its near face at z = 2.95, so a level view from (0, 1, 0)
  // meets it at 90 degrees, well over the limit of 30.
  wall->transform().position({0, 1, 3});
  wall->AddComponent<BoxCollider>()->size = {20, 2, 0.1f};
  ARPlacementReticle* r = f.Waiting();
  // Remembered before the wall is seen, because the ring's material is replaced while the spot is
  // refused; the end of the test checks that this one comes back.
  MaterialPtr own = f.Ring(r)->sharedMaterial;
  f.camera->transform().SetPositionAndRotation({0, 1, 0}, Quaternion::identity());  // facing the wall
  f.Step();
  EXPECT_EQ(r->spot(), ARPlacementReticle::Spot::Steep);
  EXPECT_TRUE(r->customReticle->activeSelf()) << "shown on the wall, in the unavailable material";
  EXPECT_EQ(f.Ring(r)->sharedMaterial, f.settings->UnavailableReticleMaterial);
  f.Tap({540, 960});
  EXPECT_FALSE(r->objectPlaced);
  EXPECT_EQ(f.Count("Nothing placed: the ring is on a wall or a steep side; aim at the floor or a table top"), 1u);
  // A slope of 25 degrees passes; the car's reticle keeps its own look there.
  f.camera->transform().SetPositionAndRotation({0, 2, 0}, Quaternion::Euler(90, 0, 0));
  f.floor->transform().rotation(Quaternion::Euler(25, 0, 0));
  f.Step(2);
  EXPECT_EQ(r->spot(), ARPlacementReticle::Spot::Allowed);
  EXPECT_EQ(f.Ring(r)->sharedMaterial, own);
  f.Tap({540, 960});
  EXPECT_TRUE(r->objectPlaced);
}

TEST(BlockUIExtensions, OnlyTouchableUIBlocksAndAnIgnoredNameLetsThrough) {
  ReticleFixture f;
  f.MakeButton("Button", {0, 0, 200, 200});
  GameObject* label = f.app.CreateObject("Label");
  label->AddComponent<Text>()->rect = {500, 0, 200, 200};  // texts take no touches
  f.Step();
  // The rectangles count y from the top and the query counts it from the bottom, so y = 100 from
  // the top becomes 1920 - 100 = 1820.
  float h = 1920;
  EXPECT_TRUE(BlockUIExtensions::IsPointOverUIObject(f.app, {100, h - 100}, {"Logger"}));
  EXPECT_FALSE(BlockUIExtensions::IsPointOverUIObject(f.app, {100, h - 100}, {"Button"}));
  EXPECT_FALSE(BlockUIExtensions::IsPointOverUIObject(f.app, {600, h - 100}, {"Logger"}));
  EXPECT_FALSE(BlockUIExtensions::IsPointOverUIObject(f.app, {540, h - 960}, {}));
}

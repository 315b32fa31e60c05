/*
 * Runs the game's car through real physics steps and checks driving, turning, wheel spin, the
 * read-out, flag contact and the return after a fall. The tests share one fixture: they hold
 * actions on the input controller or set the body's velocity, advance with Step, then read the
 * body, the wheels or the captured log. Where FixedUpdate or Update is called by hand, only that
 * component runs, so the check sees its result before physics moves the car.
 */
#include "cargame/car/car_controller.h"

#include <gtest/gtest.h>

#include "cargame/car_templates.h"
#include "cargame/input/player_input_controller.h"
#include "cargame/missions/placed_object_item.h"
#include "engine/core/format.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/ui_test_fixture.h"

using namespace engine;

namespace {

// The game's car on a floor box of the mesh layer, with the scene's input controller.
struct CarFixture : engine::testing::UIFixture {
  std::vector<std::string> lines;
  // Declared after lines, so it is destroyed before the vector its callback writes to.
  Subscription sub;
  PlayerInputController* input = nullptr;
  CarController* car = nullptr;
  Rigidbody* body = nullptr;
  GameObject* floor = nullptr;
  Text* speed = nullptr;

  CarFixture() {
    sub = app.log().logMessageReceived().Subscribe(
        [this](const std::string& m, const std::string&, LogType) { lines.push_back(m); });
    auto& layers = app.Service<PhysicsWorld>().layers();
    // The suspension's rays look only for a layer of this name, so without it the car would find
    // no ground under its wheels.
    layers.SetLayerName(8, "ARMeshLiDAR");
    layers.SetLayerName(9, "Target");
    floor = app.CreateObject("Floor");
    floor->layer = 8;
    // The box is 0.1 m thick, so a centre at -0.05 puts its top at y = 0, the height at which the
    // car's origin rests.
    floor->transform().position({0, -0.05f, 0});
    floor->AddComponent<BoxCollider>()->size = {20, 0.1f, 20};
    // Made before the car, which registers with the scene's input controller as soon as it is
    // created.
    input = app.CreateObject("PlayerInputController")->AddComponent<PlayerInputController>();
    speed = app.CreateObject("SpeedText")->AddComponent<Text>();
    GameObject* t = MakeCarTemplate(*app.activeScene(), speed);
    car = app.Instantiate(*t, Vector3::zero(), Quaternion::identity())->GetComponent<CarController>();
    body = car->carRigidBody.get();
    Step(20);  // settled on the floor
  }
  std::vector<float> WheelSpeeds() const {
    std::vector<float> out;
    for (const auto& w : car->wheels) out.push_back(w->WheelSpeed());
    return out;
  }
  bool Logged(const std::string& text) const { return std::find(lines.begin(), lines.end(), text) != lines.end(); }
};

}  // namespace

TEST(CarController, TheCarFindsItsWheelsAndRegisters) {
  CarFixture f;
  EXPECT_EQ(f.car->wheels.size(), 4u);
  EXPECT_EQ(f.input->carController.get(), f.car);
  EXPECT_NEAR(f.car->transform().position().y, 0.0f, 0.01f);
  EXPECT_EQ(f.speed->text, "0 Mph");
}

TEST(CarController, AccelerateAndReverseTogetherCancelWithTheWheelsReversed) {
  CarFixture f;
  f.input->accelerate = f.input->reverse = true;
  // One direct call shows the order of the actions: accelerating sets the wheels to 1, then
  // reversing overwrites that with -1, while the two pushes cancel out.
  f.input->FixedUpdate();
  EXPECT_EQ(f.WheelSpeeds(), std::vector<float>(4, -1.0f)) << "reverse is applied last";
  f.Step(60);
  EXPECT_LT(f.body->velocity().magnitude(), 1e-3f);
  f.input->reverse = false;
  f.Step(60);
  Vector3 v = f.body->velocity();
  // With a push of 1 m/s² and a drag of 1, the speed after 60 steps (one second) is about 1 - 1/e
  // = 0.63 m/s, so 0.4 leaves a margin.
  EXPECT_GT(v.z, 0.4f) << "accelerating alone drives forward (+z)";
  EXPECT_NEAR(v.x, 0.0f, 1e-3f);
  EXPECT_EQ(f.WheelSpeeds(), std::vector<float>(4, 1.0f));
}

TEST(CarController, TurningNeedsSpeedAlongXOrZ) {
  CarFixture f;
  struct Case {
    Vector3 velocity;
    bool turns;
  };
  // The axes are tested one by one: 0.29 along both x and z is about 0.41 m/s in all and still too
  // slow. Vertical speed does not count, the limit of 0.3 itself is enough, and the sign is
  // ignored.
  for (const Case& c : {Case{{0, 0, 0}, false}, Case{{0.29f, 0, 0.29f}, false}, Case{{0, 5, 0}, false},
                        Case{{0.3f, 0, 0}, true}, Case{{0, 0, -0.3f}, true}}) {
    f.body->velocity(c.velocity);
    EXPECT_EQ(f.car->canApplyTorque(), c.turns) << fmtx::ToString(c.velocity);
  }
  // The last case left the body moving at 0.3 m/s, which would allow a turn.
  f.body->velocity(Vector3::zero());
  f.input->turnLeft = true;
  Quaternion before = f.car->transform().rotation();
  f.Step(30);
  EXPECT_LT(Quaternion::Angle(before, f.car->transform().rotation()), 0.01f) << "no turning on the spot";
  f.input->accelerate = true;
  f.Step(60);
  f.input->accelerate = false;
  float yaw = f.car->transform().eulerAngles().y;
  EXPECT_GT(yaw, 180.0f) << "turning left while moving: yaw decreases from 0 through 360";
  EXPECT_LT(yaw, 359.0f);
}

TEST(CarController, WheelsStopAtTheIdleSpeedAndTheReadOutShowsMph) {
  CarFixture f;
  struct Case {
    float speed;
    float wheels;
  };
  for (const Case& c : {Case{0.2f, 0.0f}, Case{0.21f, 1.0f}}) {
    // Set again for each case, because the first one leaves the wheels at 0. The idle limit of 0.2
    // is inclusive, so 0.21 is the first of the two speeds that keeps them spinning.
    f.car->AddWheelsSpeed(1.0f);
    f.body->velocity({c.speed, 0, 0});
    f.car->Update();
    EXPECT_EQ(f.WheelSpeeds(), std::vector<float>(4, c.wheels)) << c.speed;
  }
  // 1 m/s is 2.237 mph, shown as 2.2; 2 m/s is 4.474, shown as 4.5.
  f.body->velocity({0, 0, 1});
  f.car->Update();
  EXPECT_EQ(f.speed->text, "2.2 Mph");
  EXPECT_EQ(CarController::SpeedText(0), "0 Mph");
  EXPECT_EQ(CarController::SpeedText(2), "4.5 Mph");
}

TEST(CarWheel, SpinsByItsSpeedTimesTheOffsetEachSecond) {
  CarFixture f;
  CarWheel* wheel = f.car->wheels[0].get();
  Quaternion before = wheel->transform().localRotation();
  wheel->WheelSpeed(1.0f);
  f.body->isKinematic = true;  // keep the car still so its Update does not stop the wheel
  f.car->enabled(false);
  f.Step(60);
  EXPECT_NEAR(Quaternion::Angle(before, wheel->transform().localRotation()), 10.0f, 0.2f);
  // A turn about x leaves the x axis where it was, so any drift here would mean the wheel wobbles.
  Vector3 axis = wheel->transform().localRotation() * Vector3::right();
  EXPECT_NEAR(axis.x, 1.0f, 1e-4f) << "about the wheel's own x axis";
}

TEST(CarController, DrivingIntoAFlagsTargetReachesItOnce) {
  CarFixture f;
  GameObject* t = MakeFlagTemplate(*f.app.activeScene(), 9, Color(1, 1, 0));
  // The target's near face is at 0.5 - 0.11 = 0.39 and the car's front at 0.16, so the car starts
  // clear of the flag and has to drive into it.
  GameObject* flag = f.app.Instantiate(*t, {0, 0, 0.5f}, Quaternion::identity());
  PlayerItem item{.ItemType = ItemType::Flag};
  flag->AddComponent<PlacedObjectItem>()->PlayerItem = &item;
  GameObject* wall = f.app.CreateObject("Wall");  // not part of any placed item
  // The wall's face at z = -0.35 is 0.19 m behind the car's rear, and one second of reversing from
  // rest covers about 0.37 m, so contact is certain.
  wall->transform().position({0, 0.1f, -0.4f});
  wall->AddComponent<BoxCollider>()->size = {1, 0.2f, 0.1f};
  f.input->reverse = true;
  f.Step(60);
  f.input->reverse = false;
  EXPECT_FALSE(f.Logged("Mission Targets remaining 0")) << "the wall is ignored";
  f.input->accelerate = true;
  f.Step(120);
  EXPECT_TRUE(item.TargetReached);
  // The template adds the pole first and the target second, hence child 1; the name check catches
  // a change of that order.
  GameObject* target = flag->transform().GetChild(1)->gameObject().name == "FlagTarget"
                           ? &flag->transform().GetChild(1)->gameObject()
                           : nullptr;
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(target->activeSelf());
  // Accelerate stays held after the contact, so a second report of the same flag would show in
  // this count.
  EXPECT_EQ(std::count(f.lines.begin(), f.lines.end(), "Mission Targets remaining 0"), 1);
}

TEST(CarController, ACarThatFallsOffTheMeshIsPutBack) {
  CarFixture f;
  Vector3 start = f.car->transform().position();
  // Without a floor no new ground point is found, so the last remembered one stays in use.
  f.app.Destroy(f.floor);
  f.Step(60);
  Vector3 now = f.car->transform().position();
  EXPECT_NEAR(now.x, start.x, 0.02f);
  EXPECT_NEAR(now.z, start.z, 0.02f);
  // The car falls again after each return, so only a lower bound is checked; the extra 0.1 m
  // allows for the distance covered in the step that crosses the limit.
  EXPECT_GT(now.y, start.y - CarController::kFallLimit - 0.1f) << "never far below the last ground";
  bool warned = std::any_of(f.lines.begin(), f.lines.end(),
                            [](const std::string& l) { return l.rfind("The car fell off the mesh at ", 0) == 0; });
  EXPECT_TRUE(warned);
}

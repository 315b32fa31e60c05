/*
 * Builds the car and the flag from primitive shapes as templates that are copied into play later.
 * Visible shapes carry no collider: the car collides through a single box on its root, the flag
 * through a single box on its target. Bare parents group the shapes that must spin or vanish
 * together. The rigid body is made first because both the controller and the suspension are given
 * a reference to it.
 */
#include "cargame/car_templates.h"

#include "cargame/car/car_controller.h"
#include "cargame/car/car_wheel.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/rigidbody.h"
#include "cargame/car/car_suspension.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"

using namespace engine;

namespace {

GameObject* Part(Scene& scene, GameObject* parent, const char* name, PrimitiveType type, Vector3 position,
                 Vector3 scale, Color color, Vector3 euler = Vector3::zero()) {
  GameObject* part = scene.CreateTemplate(name);
  part->transform().SetParent(&parent->transform(), false);
  part->transform().localPosition(position);
  part->transform().localEulerAngles(euler);
  part->transform().localScale(scale);
  part->AddComponent<MeshFilter>()->sharedMesh = CreatePrimitiveMesh(type);
  part->AddComponent<MeshRenderer>()->material(Material::Lit(color));
  return part;
}

// Keeps a scale of 1, so parts below it can give their sizes directly in metres and follow it when
// it turns or is hidden.
GameObject* Empty(Scene& scene, GameObject* parent, const char* name, Vector3 position) {
  GameObject* o = scene.CreateTemplate(name);
  o->transform().SetParent(&parent->transform(), false);
  o->transform().localPosition(position);
  return o;
}

}  // namespace

GameObject* MakeCarTemplate(Scene& scene, Text* speedText) {
  // About 30 cm long: the origin is on the ground under the car's centre, +z is its front.
  GameObject* car = scene.CreateTemplate("Car");
  auto* body = car->AddComponent<Rigidbody>();
  body->mass = 20.0f;
  body->drag = 1.0f;  // a held accelerator settles at about 1 m/s
  body->angularDrag = 3.0f;
  // The car can yaw but not pitch or roll, so uneven spring forces cannot tip it over.
  body->constraints = RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ;
  // The body's box rides 5 cm above the ground, carried by the suspension's springs.
  auto* collider = car->AddComponent<BoxCollider>();
  collider->center = {0, 0.085f, 0};
  collider->size = {0.19f, 0.07f, 0.32f};
  // Without friction, touching a surface does not brake the body; drag alone sets its top speed.
  collider->friction = 0.0f;
  auto* controller = car->AddComponent<CarController>();
  controller->carRigidBody = Ref<Rigidbody>(body);
  controller->showStats = true;
  controller->speedText = Ref<Text>(speedText);

  auto* suspension = car->AddComponent<CarSuspension>();
  suspension->body = Ref<Rigidbody>(body);
  // The anchors stand above the wheels placed below, so the two sets of x and z must change
  // together. At 0.07 m up, each spring is compressed by 0.09 - 0.07 = 0.02 m and gives 50 N. Four
  // give 200 N, close to the 196 N weight of 20 kg, so the car rests with its origin almost at
  // ground level. A new mass or spring strength shifts that height.
  for (float x : {-0.085f, 0.085f})
    for (float z : {-0.095f, 0.095f}) suspension->anchors.push_back({x, 0.07f, z});

  const Color red(0.86f, 0.12f, 0.1f), glass(0.15f, 0.2f, 0.28f), tyre(0.08f, 0.08f, 0.09f);
  Part(scene, car, "CarBody", PrimitiveType::Cube, {0, 0.06f, 0}, {0.16f, 0.055f, 0.3f}, red);
  Part(scene, car, "CarCabin", PrimitiveType::Cube, {0, 0.105f, -0.025f}, {0.13f, 0.045f, 0.14f}, glass);
  Part(scene, car, "CarRoof", PrimitiveType::Cube, {0, 0.13f, -0.025f}, {0.135f, 0.01f, 0.13f}, red);
  Part(scene, car, "Spoiler", PrimitiveType::Cube, {0, 0.11f, -0.14f}, {0.15f, 0.008f, 0.03f}, glass);
  // The body's front face is at z = 0.15, so lights centred at 0.151 stand out by 3 mm instead of
  // being buried in it.
  for (float x : {-0.055f, 0.055f})
    Part(scene, car, "Headlight", PrimitiveType::Cube, {x, 0.07f, 0.151f}, {0.03f, 0.015f, 0.004f},
         Color(1.0f, 0.95f, 0.6f));
  struct WheelPlace {
    const char* name;
    float x, z;
  };
  for (const WheelPlace& w : {WheelPlace{"WheelFrontLeft", -0.085f, 0.095f}, WheelPlace{"WheelFrontRight", 0.085f, 0.095f},
                              WheelPlace{"WheelRearLeft", -0.085f, -0.095f}, WheelPlace{"WheelRearRight", 0.085f, -0.095f}}) {
    // The height is half the tyre's 0.07 diameter, so the tyre just touches the ground. CarWheel
    // turns this parent, and tyre and hub turn with it.
    GameObject* wheel = Empty(scene, car, w.name, {w.x, 0.035f, w.z});
    wheel->AddComponent<CarWheel>();
    // The cylinder's axis (its y) lies along the axle (x); the hub bar shows the spin.
    Part(scene, wheel, "Tyre", PrimitiveType::Cylinder, Vector3::zero(), {0.07f, 0.014f, 0.07f}, tyre, {0, 0, 90});
    // Shifted outwards on either side, so the bar shows through the tyre's outer face: it reaches
    // 0.017 where the tyre ends at 0.014.
    Part(scene, wheel, "Hub", PrimitiveType::Cube, {w.x < 0 ? -0.015f : 0.015f, 0, 0}, {0.004f, 0.055f, 0.014f},
         Color(0.85f, 0.85f, 0.88f));
  }
  return car;
}

GameObject* MakeFlagTemplate(Scene& scene, int targetLayer, Color color) {
  GameObject* flag = scene.CreateTemplate("Flag");
  Part(scene, flag, "FlagPole", PrimitiveType::Cylinder, {0, 0.2f, 0}, {0.012f, 0.2f, 0.012f}, Color(0.9f, 0.9f, 0.92f));
  // The pole is left outside this part, so it stays standing when a reached target is hidden,
  // while pennant, ring and collider go together.
  GameObject* target = Empty(scene, flag, "FlagTarget", Vector3::zero());
  target->layer = targetLayer;
  auto* collider = target->AddComponent<BoxCollider>();
  // The box reaches from the floor to 0.2 m, which covers the car's own box at 0.05 to 0.12 m.
  collider->center = {0, 0.1f, 0};
  collider->size = {0.22f, 0.2f, 0.22f};
  Part(scene, target, "Pennant", PrimitiveType::Cube, {0.065f, 0.345f, 0}, {0.12f, 0.08f, 0.005f}, color);
  Part(scene, target, "FlagRing", PrimitiveType::Cylinder, {0, 0.004f, 0}, {0.24f, 0.004f, 0.24f},
       Color(color.r, color.g, color.b, 0.55f));
  return flag;
}

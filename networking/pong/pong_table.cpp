/*
 * Builds the Pong court, paddle, ball and on-screen UI, and holds the small rules of play that
 * work on values passed in. The templates and the rules depend on each other: the goals' tags are
 * what GoalColour tests, their names are what the scoreboard searches for, and the walls stand
 * where MoveInCourt turns the ball. Placing the court takes two steps, PlacementTouch to accept a
 * tap and FieldHit to turn it into a point on a detected plane. The rules keep no state of their
 * own, so callers own positions, velocities and lockout counters.
 */
#include "networking/pong/pong_table.h"

#include <algorithm>
#include <cmath>

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "networking/pong/pong_guidance.h"
#include "shell/button_binding.h"
#include "shell/shell_scenes.h"
#include "understanding/common/ar_scene_base.h"

using engine::Color;
using engine::GameObject;
using engine::Vector3;

namespace Korvel::TORVExamples::Pong {

namespace {

const Color kRed{0.86f, 0.16f, 0.14f, 1};
const Color kBlue{0.14f, 0.36f, 0.9f, 1};

// A box mesh under `parent` (in the template store), centred at `centre`, of edge lengths `size`.
GameObject* Box(GameObject& parent, const std::string& name, Vector3 centre, Vector3 size, Color color) {
  // The child is created through the parent's scene so that it lands in the same store as the
  // template it belongs to.
  GameObject* box = parent.scene()->CreateObject(name);
  box->transform().SetParent(&parent.transform(), false);
  box->transform().localPosition(centre);
  // The edge lengths are applied as scale on a cube mesh, so anything else on this object is
  // measured in fractions of the box.
  box->transform().localScale(size);
  box->AddComponent<engine::MeshFilter>()->sharedMesh = engine::CreatePrimitiveMesh(engine::PrimitiveType::Cube);
  box->AddComponent<engine::MeshRenderer>()->material().color = color;
  return box;
}

void Goal(GameObject& field, const std::string& tag, float z, float halfWidth, Color color) {
  GameObject* goal = Box(field, tag, {0, 0.01f, z}, {2 * halfWidth, 0.02f, kGoalDepth}, color);
  // GoalColour recognises the volume by this tag, while the scoreboard finds the plate by its
  // name; both are the same string and must stay in step with those two places.
  goal->tag = tag;
  auto* trigger = goal->AddComponent<engine::BoxCollider>();
  trigger->isTrigger = true;
  // The volume reaches well above the thin plate so the ball, centred on the court, enters it.
  trigger->size = {1, 20, 1};
}

}  // namespace

GameObject* MakeFieldTemplate(engine::Scene& scene, const PongTableSize& s) {
  GameObject* field = scene.CreateTemplate("PlayingField");
  const float length = 2 * PlateHalfLength(s);
  // Centred half its thickness below zero, so the court's upper face lies at height 0 and the
  // centre line rests on it.
  Box(*field, "Court", {0, -0.005f, 0}, {2 * s.halfWidth, 0.01f, length}, {0.16f, 0.5f, 0.3f, 1});
  Box(*field, "CentreLine", {0, 0.002f, 0}, {2 * s.halfWidth, 0.004f, 0.02f}, {0.95f, 0.95f, 0.95f, 1});
  // Each wall is 0.06 m thick and its centre is 0.03 m outside the court, so the inner face lies
  // exactly at halfWidth.
  for (float side : {-1.0f, 1.0f})
    Box(*field, side < 0 ? "LeftWall" : "RightWall", {side * (s.halfWidth + 0.03f), 0.05f, 0}, {0.06f, 0.1f, length},
        {0.95f, 0.95f, 0.95f, 1});
  // Goals just past the paddles, inside the bounce rectangle's ends.
  const float goalZ = s.halfLength - 0.05f;
  // Red is the host's team and defends the -z end.
  Goal(*field, "RedGoal", -goalZ, s.halfWidth, kRed);
  Goal(*field, "BlueGoal", goalZ, s.halfWidth, kBlue);
  return field;
}

GameObject* MakePaddleTemplate(engine::Scene& scene, const PongTableSize& s) {
  GameObject* paddle = scene.CreateTemplate("Paddle");
  // A quarter of the half width, but at least 0.3 m: a half width of 2 m gives a 0.5 m paddle, and
  // 1 m gives 0.3 m instead of 0.25 m. The grey is replaced by TintPaddle.
  Box(*paddle, "Body", {0, 0.05f, 0}, {std::max(0.3f, s.halfWidth * 0.25f), 0.1f, 0.06f}, {0.9f, 0.9f, 0.9f, 1});
  return paddle;
}

GameObject* MakeBallTemplate(engine::Scene& scene) {
  GameObject* ball = scene.CreateTemplate("Ball");
  GameObject* look = ball->scene()->CreateObject("Sphere");
  look->transform().SetParent(&ball->transform(), false);
  // The ball's origin is at floor level; raising the sphere by its radius of 0.06 m makes it rest
  // on the court. The trigger below has the same centre and radius.
  look->transform().localPosition({0, 0.06f, 0});
  look->transform().localScale({0.12f, 0.12f, 0.12f});
  look->AddComponent<engine::MeshFilter>()->sharedMesh = engine::CreatePrimitiveMesh(engine::PrimitiveType::Sphere);
  look->AddComponent<engine::MeshRenderer>()->material().color = {1.0f, 0.85f, 0.2f, 1};
  auto* trigger = ball->AddComponent<engine::SphereCollider>();
  trigger->isTrigger = true;
  trigger->radius = 0.06f;
  trigger->center = {0, 0.06f, 0};
  auto* body = ball->AddComponent<engine::Rigidbody>();
  // Kinematic and without gravity, so the game's code sets the ball's position and physics does
  // not push it.
  body->isKinematic = true;
  body->useGravity = false;
  return ball;
}

// Moves the ball in the horizontal plane, then turns it if it is past an edge. The position is not
// pulled back; instead the velocity is set to point inwards, not negated, so a ball still outside
// in the next frame keeps coming back and does not flip outwards again. A bounce also gives that
// axis the full `speed`: at 0.3 across with a speed of 1, the right edge turns it into -1.
void MoveInCourt(Vector3& position, Vector3& velocity, Vector3 centre, float halfWidth, float halfLength, float speed,
                 float dt) {
  position.x += velocity.x * dt;
  position.z += velocity.z * dt;
  if (position.x > centre.x + halfWidth) {
    velocity.x = -speed;
  } else if (position.x < centre.x - halfWidth) {
    velocity.x = speed;
  }
  if (position.z > centre.z + halfLength) {
    velocity.z = -speed;
  } else if (position.z < centre.z - halfLength) {
    velocity.z = speed;
  }
}

std::optional<engine::Touch> PlacementTouch(engine::Application& app, const GameObject* startButton) {
  const engine::Input& input = app.input();
  if (input.touchCount() == 0) return std::nullopt;
  const engine::Touch touch = input.GetTouch(0);
  // Only the frame in which the first finger lands counts, so holding or dragging does not place
  // the court again and again.
  if (touch.phase != engine::TouchPhase::Began) return std::nullopt;
  const auto* element = startButton != nullptr ? startButton->GetComponent<engine::UIElement>() : nullptr;
  if (element != nullptr) {
    const engine::Rect r = element->screenRect();
    const float cx = r.x + r.width * 0.5f;
    // The button's rect is measured from the top of the screen and the touch from the bottom. On a
    // screen 1920 high, a rect at 1500 with height 120 has its centre at 1560 from the top, which
    // is 360 here.
    const float cy = static_cast<float>(input.screen().height) - (r.y + r.height * 0.5f);
    const float dx = touch.position.x - cx, dy = touch.position.y - cy;
    // A tap this near the button's centre is left to the button. With the centre at (540, 360), a
    // tap at (600, 400) is 72 pixels away and does not place the court.
    if (std::sqrt(dx * dx + dy * dy) <= 80.0f) return std::nullopt;
  }
  return touch;
}

std::optional<Vector3> FieldHit(engine::Application& app, arplatform::SharedARNetworking* session,
                                const engine::Camera* camera, const engine::Touch& touch) {
  // Before Join, or before the first AR frame, there is nothing to test against, so the tap is
  // dropped without a log line.
  if (session == nullptr || !session->arSession()) return std::nullopt;
  const arplatform::ARFrame* frame = session->arSession()->currentFrame();
  if (frame == nullptr) return std::nullopt;
  const int width = camera != nullptr ? camera->pixelWidth() : app.input().screen().width;
  const int height = camera != nullptr ? camera->pixelHeight() : app.input().screen().height;
  const auto results =
      frame->HitTest(width, height, touch.position, arplatform::ARHitTestResultType::ExistingPlaneUsingExtent);
  if (results.empty()) {
    app.log().Info("Unable to place the field at the chosen location. Can't find a valid surface");
    return std::nullopt;
  }
  return results.front().worldTransform.GetPosition();
}

void TickHitLockout(bool& recentlyHit, int32_t& hitLockout) {
  if (!recentlyHit) return;
  // The caller sets recentlyHit and keeps both values. Calls 1 to 14 only count; the 15th ends the
  // lockout and zeroes the counter for the next hit, about a quarter second at one call per frame
  // and 60 frames per second.
  if (++hitLockout >= 15) {
    recentlyHit = false;
    hitLockout = 0;
  }
}

// Gives the unit direction from the paddle to the ball, or nothing when the ball is out of reach.
// A ball offset by (0.18, 0, 0.24) is 0.3 m away and yields (0.6, 0, 0.8). A ball exactly on the
// paddle is still a hit, but its direction is zero because there is no length to divide by.
std::optional<Vector3> HitDirection(Vector3 paddle, Vector3 ball, float reach) {
  const Vector3 offset = ball - paddle;
  const float length = offset.magnitude();
  if (length > reach) return std::nullopt;
  return length > 0.00001f ? offset * (1.0f / length) : Vector3{};
}

// The colour names the goal that was entered, not the team that scores.
std::optional<std::string> GoalColour(const GameObject& volume) {
  if (volume.CompareTag("RedGoal")) return "red";
  if (volume.CompareTag("BlueGoal")) return "blue";
  return std::nullopt;
}

Color TeamColor(bool red) { return red ? kRed : kBlue; }

void TintPaddle(GameObject& paddle, bool hostSide) {
  std::vector<engine::MeshRenderer*> renderers;
  paddle.GetComponentsInChildren(renderers);
  for (auto* renderer : renderers) renderer->material().color = hostSide ? kRed : kBlue;
}

PongSceneUI BuildPongSceneUI(engine::Scene& scene, const std::string& title) {
  engine::Application& app = scene.app();
  // Horizontal planes are what FieldHit needs to find the floor.
  ARSceneBase base = BuildARSceneBase(scene, arplatform::PlaneDetection::Horizontal);
  arplatform::ARSessionManager* session = base.session;
  session->isSharedExperienceEnabled = true;
  auto* preload = scene.CreateObject("FeaturePreloadManager")->AddComponent<arplatform::FeaturePreloadManager>();
  preload->featuresToPreload = {arplatform::Feature::ContextAwareness, arplatform::Feature::Dbow};

  const float w = static_cast<float>(app.input().screen().width);
  const float h = static_cast<float>(app.input().screen().height);
  shell::MakeText(scene, "Title", title, {40, 40, w - 80, 70}, 52);
  GameObject* score = shell::MakeText(scene, "ScoreText", "", {40, 120, w - 80, 80}, 48);
  // The score text ends at 120 + 80 = 200 and the scoreboard is 60 high, so it ends at 265, clear
  // of the sync guidance at 285.
  const float scoreboardTop = 205;
  BuildSyncGuidance(scene, 285);
  GameObject* join = shell::MakeButton(scene, "JoinButton", "Join", {w * 0.2f, h - 260, w * 0.6f, 120});
  auto* joinButton = join->GetComponent<engine::Button>();
  joinButton->interactable = false;
  GameObject* start = shell::MakeButton(scene, "StartButton", "Start", {w * 0.2f, h - 420, w * 0.6f, 120});
  // Where the joiner says that the other side left, over a dark backdrop, above the buttons.
  GameObject* status = scene.CreateObject("StatusPanel");
  auto* backdrop = status->AddComponent<engine::Image>();
  backdrop->rect = {30, h - 610, w - 60, 160};
  backdrop->color = {0, 0, 0, 0.6f};
  backdrop->raycastTarget = false;
  // Positioned relative to the panel: 20 in from its sides and 10 from its top and bottom.
  GameObject* statusText = shell::MakeText(scene, "StatusText", "", {20, 10, w - 100, 140}, 34);
  statusText->transform().SetParent(&status->transform());
  // Takes exactly the place of the Join button, so the two should not be on offer together.
  GameObject* again = shell::MakeButton(scene, "PlayAgainButton", "Play again", {w * 0.2f, h - 260, w * 0.6f, 120});
  auto* joiner = scene.CreateObject("SharedSessionJoiner")->AddComponent<SharedSessionJoiner>();
  joiner->arSessionManager = engine::Ref<arplatform::ARSessionManager>(session);
  joiner->joinButton = engine::Ref<engine::Button>(joinButton);
  joiner->statusPanel = engine::Ref<GameObject>(status);
  joiner->statusText = engine::Ref<engine::Text>(statusText->GetComponent<engine::Text>());
  joiner->playAgainButton = engine::Ref<GameObject>(again);
  shell::BindButton(scene, join, [joiner] { joiner->Join(); });
  shell::BindButton(scene, again, [joiner] { joiner->PlayAgain(); });
  PongSceneUI ui;
  ui.camera = engine::Ref<engine::Camera>(base.camera);
  ui.preloadManager = engine::Ref<arplatform::FeaturePreloadManager>(preload);
  ui.joinButton = engine::Ref<engine::Button>(joinButton);
  ui.startButton = engine::Ref<GameObject>(start);
  ui.scoreText = engine::Ref<engine::Text>(score->GetComponent<engine::Text>());
  ui.joiner = engine::Ref<SharedSessionJoiner>(joiner);
  ui.scoreboardTop = scoreboardTop;
  return ui;
}

}  // namespace Korvel::TORVExamples::Pong

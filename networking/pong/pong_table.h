// What both Pong scenes are made of: the table-top look of the playing field (a green court with
// white walls along its sides and a red and a blue goal volume at its ends), the paddle and the
// ball templates, the rules both games share, and the screen they share.
//
// Geometry: templates stand on their object's origin, the point of the plane where the host
// tapped; meshes sit above it. The red goal is at the -z end (the host's side), the blue goal at
// +z. Goal volumes are triggers tagged "RedGoal" and "BlueGoal"; the ball carries a trigger
// sphere and a kinematic body, so entering a goal (or any trigger) reaches its OnTriggerEnter.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "arplatform/ar_session_manager.h"
#include "arplatform/preload/feature_preload_manager.h"
#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"
#include "networking/pong/pong_court.h"
#include "networking/pong/shared_session_joiner.h"

namespace Korvel::TORVExamples::Pong {

engine::GameObject* MakeFieldTemplate(engine::Scene& scene, const PongTableSize& size);
engine::GameObject* MakePaddleTemplate(engine::Scene& scene, const PongTableSize& size);
// The ball's look and physics; the game adds its BallBehaviour.
engine::GameObject* MakeBallTemplate(engine::Scene& scene);
// One frame of the host's ball: advances `position` in x and z by `velocity` × `dt` (y stays),
// then bounces against ±halfWidth (x) and ±halfLength (z) around `centre`, a bounce setting that
// velocity component to the full `speed` (not its mirror).
void MoveInCourt(engine::Vector3& position, engine::Vector3& velocity, engine::Vector3 centre, float halfWidth,
                 float halfLength, float speed, float dt);

// The first touch when it has just begun more than 80 pixels from the start button's centre
// (the area kept for pressing start); nullopt otherwise.
std::optional<engine::Touch> PlacementTouch(engine::Application& app, const engine::GameObject* startButton);
// The world position of the first detected plane (within its extent) under `touch` in the
// session's current frame, the camera's pixel size being the viewport; nullopt when there is no
// frame or no plane. Writes "Unable to place the field at the chosen location. Can't find a
// valid surface" when a frame has no plane there.
std::optional<engine::Vector3> FieldHit(engine::Application& app, arplatform::SharedARNetworking* session,
                                        const engine::Camera* camera, const engine::Touch& touch);
// The hit lockout counted in frames: after a hit, the 15th following frame clears it.
void TickHitLockout(bool& recentlyHit, int32_t& hitLockout);
// The unit direction from paddle to ball when they are at most `reach` apart (the zero vector
// when they coincide); nullopt when farther.
std::optional<engine::Vector3> HitDirection(engine::Vector3 paddle, engine::Vector3 ball, float reach);

// The colour the game passes for a goal volume: "red" for "RedGoal", "blue" for "BlueGoal";
// nullopt for any other tag.
std::optional<std::string> GoalColour(const engine::GameObject& volume);

// Red for the host's paddle (the -z side), blue for the other player's.
void TintPaddle(engine::GameObject& paddle, bool hostSide);
// The team colours of paddles, goals and the scoreboard.
engine::Color TeamColor(bool red);

// The screen both Pong scenes share: the AR camera and session (horizontal planes, shared
// experience), the feature preloader of shared AR, a title, the score text, a row kept for the
// scoreboard (BuildScoreboard), the sync help text and state rows, the join button (created
// disabled, for the game to enable once preloading is done; its action is a SharedSessionJoiner),
// the start button (the game hides and shows it), and the joiner's status text and "Play again"
// button for when the other side leaves.
struct PongSceneUI {
  engine::Ref<engine::Camera> camera;
  engine::Ref<arplatform::FeaturePreloadManager> preloadManager;
  engine::Ref<engine::Button> joinButton;
  engine::Ref<engine::GameObject> startButton;
  engine::Ref<engine::Text> scoreText;
  engine::Ref<SharedSessionJoiner> joiner;
  float scoreboardTop = 0;  // pixels from the top of the screen
};
PongSceneUI BuildPongSceneUI(engine::Scene& scene, const std::string& title);

}  // namespace Korvel::TORVExamples::Pong

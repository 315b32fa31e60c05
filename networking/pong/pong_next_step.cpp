/*
 * Works out the one instruction a Pong player should see now, with its tone and a few notes, from
 * a snapshot of the game. PongNextStep tries the situations in order: someone left, this phone is
 * not yet Stable, the other player is not ready, then BeforeStart or Playing. Within those two the
 * first branch that applies returns, so the order of the checks is the order of importance.
 * Nothing is remembered between calls: positions come from the snapshot, the view from the current
 * camera frame, and ball speed and recent events from the scoreboard. The host's end of the court
 * is towards -z, the other player's towards +z.
 */
#include "networking/pong/pong_next_step.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "arplatform/sharedar/peer_state.h"
#include "engine/scene/application.h"
#include "networking/pong/court_fit.h"
#include "networking/pong/pong_scoreboard.h"
#include "networking/pong/shared_session_joiner.h"
#include "networking/sharedar/shared_ar_guidance.h"

using engine::Vector3;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples::Pong {

namespace {

// A fragment: callers put the keys after it, so it has to end where a key name can follow.
const char* const kWalk = "hold the right mouse button and press";

// Drops the sign, since callers put the direction into words: -0.34 becomes "0.3 m".
std::string Metres(float m) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f m", std::fabs(m));
  return text;
}

std::string Team(bool red) { return red ? "Red" : "Blue"; }

// "Red 1 – Blue 0 · you play Red"
std::string ScoreNote(const PongPlay& play) {
  // A score that is not known yet reads as 0. The host plays red.
  return "Red " + std::to_string(play.red.value_or(0)) + " – Blue " + std::to_string(play.blue.value_or(0)) +
         " · you play " + Team(play.isHost) + " (the " + (play.isHost ? "red" : "blue") + " goal is at your end)";
}

// The camera's pose in the session (shared) space, or false before the first frame.
bool CameraPose(const PongPlay& play, engine::Matrix4x4& pose) {
  // On false the pose is left untouched, so callers must check the result before using it. True
  // also implies that play.session is set, which BeforeStart relies on.
  if (!play.session || !play.session->arSession()) return false;
  const arplatform::ARFrame* frame = play.session->arSession()->currentFrame();
  if (frame == nullptr) return false;
  pose = frame->camera().transform();
  return true;
}

// The camera's right, flattened onto the floor.
Vector3 FlatRight(const engine::Matrix4x4& camera) {
  // With the phone rolled on its side its right points straight up or down and leaves almost
  // nothing on the floor. The fixed +x then avoids normalizing a near-zero vector.
  Vector3 r = camera.MultiplyVector({1, 0, 0});
  r.y = 0;
  return r.sqrMagnitude() > 1e-6f ? r.normalized() : Vector3{1, 0, 0};
}

// Where the ball will cross the line z = `lineZ` along x, from its motion now, folded back off the
// court's sides (±halfWidth about centreX) as it bounces; its x now when it is not moving along z.
float CrossingX(Vector3 ball, Vector3 velocity, float lineZ, float centreX, float halfWidth) {
  // Guards the division by velocity.z below, and a court without width, which would make the fmod
  // period zero.
  if (std::fabs(velocity.z) < 1e-3f || halfWidth <= 0) return ball.x;
  // A line the ball has already passed gives a negative time; clamping it to 0 uses the ball's
  // present x.
  const float t = std::fmax(0.0f, (lineZ - ball.z) / velocity.z);
  const float width = 2 * halfWidth;
  // Measures from the court's left side over one trip across and back. With centre 0, half-width
  // 2.5, ball at x 2 and 2 seconds at 1 m/s, the straight path ends at 4, so u is 6.5. That is
  // past the width of 5 and folds to 3.5, which is x = 1.
  float u = std::fmod(ball.x + velocity.x * t - centreX + halfWidth, 2 * width);
  // fmod keeps the sign of its first argument, so a path that runs out to the left needs one
  // period added: a straight end at -4 gives -1.5, then 8.5, folded to 1.5, which is x = -1.
  if (u < 0) u += 2 * width;
  if (u > width) u = 2 * width - u;
  return centreX + u - halfWidth;
}

// Where the court runs into a wall, said from the host's view, with which way to tap instead.
std::string FitProblem(const CourtFit& fit, const engine::Matrix4x4& camera) {
  struct Side {
    float over;
    Vector3 direction;  // session space, out of the court
  };
  const Side sides[] = {{fit.overPlusX, {1, 0, 0}},
                        {fit.overMinusX, {-1, 0, 0}},
                        {fit.overPlusZ, {0, 0, 1}},
                        {fit.overMinusZ, {0, 0, -1}}};
  // Picks the side with the largest overshoot; on a tie the earlier entry stays.
  const Side* worst = &sides[0];
  for (const Side& s : sides)
    if (s.over > worst->over) worst = &s;
  const bool alongX = worst->direction.x != 0;
  // The overshoot on the side facing the worst one: both sides of that axis added, less the worst.
  // With 0.6 at +x and 0.2 at -x it is 0.2. Above the tolerance, moving away from one wall would
  // only push the court further into the other.
  const float opposite =
      alongX ? fit.overPlusX + fit.overMinusX - worst->over : fit.overPlusZ + fit.overMinusZ - worst->over;
  const Vector3 right = FlatRight(camera);
  // The flat right turned a quarter about the vertical: right (1, 0, 0) gives forward (0, 0, 1).
  const Vector3 forward{-right.z, 0, right.x};
  const float across = Vector3::Dot(worst->direction, right), along = Vector3::Dot(worst->direction, forward);
  // Names the wall by the larger component in the host's view. For a +x overshoot and a host
  // facing +z, across is 1, so the wall is "on your right" and the advice is "further left".
  const bool sideways = std::fabs(across) >= std::fabs(along);
  const std::string where =
      sideways ? (across > 0 ? "on your right" : "on your left") : (along > 0 ? "at the far end" : "behind you");
  // Has to branch exactly as the text above does, so that the advice points away from the wall
  // just named.
  const std::string away =
      sideways ? (across > 0 ? "further left" : "further right") : (along > 0 ? "nearer you" : "further away");
  if (opposite > CourtFit::kTolerance)
    return "The court is bigger than the room this way round and runs into the walls on both sides: tap the floor "
           "midway between them (the court lies along the way the host faced when pressing Join)";
  return "The court runs " + Metres(worst->over) + " into the wall " + where + ": tap the floor " +
         Metres(worst->over) + " " + away + " to move it, then press Start";
}

// For a synced game that has not started. The guest can only walk to the right end and wait; the
// host is led through placing the court, getting it onto the floor, clearing the walls and
// pressing Start.
NextStep BeforeStart(engine::Application& app, const PongPlay& play) {
  const float endSign = play.isHost ? -1.0f : 1.0f;
  engine::Matrix4x4 camera;
  const bool seen = CameraPose(play, camera);
  if (!play.isHost) {
    if (play.field != nullptr && seen) {
      // Positive on the guest's own half. With the court at z = 1 and the camera at z = 0.4 it is
      // -0.6, so the guest is still on the host's half and is told to walk.
      const float rel = (camera.GetPosition().z - play.field->transform().position().z) * endSign;
      if (rel < 0)
        return {"Walk to the blue end of the court, behind the blue paddle (" + std::string(kWalk) + " W/A/S/D)",
                StepTone::Act,
                {ScoreNote(play)}};
    }
    return {play.field == nullptr ? "Stable: wait for the host to place the court" : "Wait for the host to press Start",
            StepTone::Wait,
            {ScoreNote(play)}};
  }
  std::vector<std::string> notes{ScoreNote(play)};
  const std::string aim = "press Home to face the other player, then tap the floor at the middle of the screen";
  if (play.field == nullptr)
    return {"Stable: " + aim + " to place the court, then press Start",
            StepTone::Act,
            {"The court lies along the way you faced when you pressed Join", ScoreNote(play)}};
  // The replicated game first puts the court at the host phone itself, off the floor.
  if (seen && play.field->transform().position().y > camera.GetPosition().y - 0.5f)
    return {"The court starts at your phone: " + aim + " to move it onto the floor", StepTone::Act, notes};
  if (seen) {
    // Comes after the height check, so walls are measured only for a court at least half a metre
    // below the phone. It needs the camera pose because the problem is worded from the host's
    // view.
    const CourtFit fit = MeasureCourtFit(app, *play.session, play.field->transform().position(), play.court);
    if (!fit.fits()) return {FitProblem(fit, camera), StepTone::Problem, notes};
  }
  return {"Press Start (a tap on the floor elsewhere moves the court first)", StepTone::Act, notes};
}

NextStep Playing(engine::Application& app, const PongPlay& play) {
  std::vector<std::string> notes{ScoreNote(play)};
  // What just happened, shown as the line while nothing needs doing, else as a note.
  std::string recap;
  const PongScoreboard* board = app.ActiveComponent<PongScoreboard>();
  // Without a scoreboard there is no recap, and the ball velocity further down stays zero.
  if (board != nullptr) {
    const auto& e = board->lastEvent();
    const double age = app.time().time() - e.time;
    if (e.kind == PongScoreboard::Moment::Goal && age < PongScoreboard::kGoalSeconds)
      recap = "Goal! A point for " + Team(e.red) + "; the ball starts again from the centre";
    else if (e.kind == PongScoreboard::Moment::Hit && age < PongScoreboard::kHitSeconds)
      recap = e.own ? "Hit! The ball is on its way back" : Team(e.red) + " hit the ball";
  }
  // Puts the recap ahead of the score in the notes, because an instruction takes the main line. It
  // changes notes, so it is meant to be called once, in a return statement.
  const auto act = [&](std::string text) {
    if (!recap.empty()) notes.insert(notes.begin(), recap);
    return NextStep{std::move(text), StepTone::Act, notes};
  };
  engine::Matrix4x4 camera;
  if (!CameraPose(play, camera) || play.player == nullptr || play.ball == nullptr || play.field == nullptr)
    return {recap.empty() ? "The game is on: watch for the ball" : recap,
            recap.empty() ? StepTone::Wait : StepTone::Done, notes};
  const float endSign = play.isHost ? -1.0f : 1.0f;
  const Vector3 centre = play.field->transform().position();
  if ((camera.GetPosition().z - centre.z) * endSign < 0)
    return act("Walk to the " + std::string(play.isHost ? "red" : "blue") + " end of the court, behind your paddle (" +
               kWalk + " W/A/S/D)");
  const Vector3 velocity = board != nullptr ? board->ballVelocity() : Vector3{};
  // True when the ball moves towards this player's end: for the host a velocity of -1 along z
  // times -1 is positive. A zero velocity counts as not coming, so no step is advised.
  const bool coming = velocity.z * endSign > 0;
  const Vector3 paddle = play.player->transform().position();
  // How far the paddle must shift along session x, with sign, to stand where the ball will cross
  // its line.
  const float dx =
      CrossingX(play.ball->transform().position(), velocity, paddle.z, centre.x, play.court.halfWidth) - paddle.x;
  const float rightX = FlatRight(camera).x;
  // Half the reach is the margin: with a reach of 0.5 m, a ball crossing within 0.25 m of the
  // paddle needs no step.
  if (coming && std::fabs(dx) > play.reach * 0.5f) {
    // Below 0.4 the player looks more than about 66 degrees away from the court's length. Left and
    // right then say little about x, and the division below would give huge steps.
    if (std::fabs(rightX) < 0.4f)
      return act("Turn to face along the court, towards the other player, to see the ball coming");
    // Turns a shift along x into a step to the player's own side. A dx of 0.4 with rightX 0.5
    // needs 0.8 m to the right; with rightX -1, facing the other way, it is 0.4 m to the left.
    const float step = dx / rightX;
    return act("The ball is coming: step " + std::string(step > 0 ? "right " : "left ") + Metres(step) +
               " to meet it with your paddle (" + kWalk + (step > 0 ? " D)" : " A)"));
  }
  // Reached only when no move is needed, so the recap may take the main line.
  if (!recap.empty()) return {recap, StepTone::Done, notes};
  if (coming) return {"Hold still: your paddle is in the ball's way", StepTone::Act, notes};
  return {"The ball is heading for the other player: get ready for it to come back", StepTone::Wait, notes};
}

}  // namespace

NextStep PongNextStep(engine::Application& app, const PongPlay& play) {
  // A departure is checked before the sync state, since waiting or syncing advice would be
  // pointless by then.
  if (const auto* joiner = app.ActiveComponent<SharedSessionJoiner>()) {
    if (joiner->hostLeft())
      return {"The host left the game: press Play again, then Join to start a new game", StepTone::Problem, {}};
    if (joiner->otherPlayerLeft())
      return {"The other player left the game: press Play again, then Join to start a new game", StepTone::Problem, {}};
  }
  SharedArGuidanceOptions options;
  options.join = "Press Join (the first phone to join hosts the game and places the court)";
  options.failed =
      "Sync failed: press B for the scene list, open this scene again, press Join and look at the object "
      "within a minute";
  // The null check must come first, because the peer state is read through the session. Everything
  // below can count on a session that is set.
  if (!play.session || !play.connected || play.session->localPeerState() != arplatform::PeerState::Stable)
    return SharedArNextStep(app, options);
  if (!play.synced) {
    // This phone is Stable but the game is not synced, so the shared step is kept for its other
    // contents while its text and tone are replaced by what the player is waiting for.
    NextStep step = SharedArNextStep(app, options);
    step.text = play.session->networking()->OtherPeers().empty()
                    ? "Stable: waiting for the other player to press Join on their phone"
                    : "Stable: waiting for the other player's phone to reach Stable";
    step.tone = StepTone::Wait;
    return step;
  }
  return play.started ? Playing(app, play) : BeforeStart(app, play);
}

void ProvidePongNextStep(engine::Scene& scene, PongPlayReader read) {
  // The reader moves into the callback and is called on each request, so the step is built from
  // the game as it is then. An empty reader stands for a default PongPlay.
  scene.app().Service<shell::SceneGuidance>().Provide(scene, [read = std::move(read)](engine::Application& app) {
    return PongNextStep(app, read ? read() : PongPlay{});
  });
}

}  // namespace Korvel::TORVExamples::Pong

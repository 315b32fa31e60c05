/*
 * Turns the manager's current state into one side-panel hint. The checks run from the start of the
 * session to the finished walk and the first match returns, so each later check can rely on the
 * earlier ones having failed. Nothing is stored here; the hint is worked out afresh from the
 * manager on each call.
 */
#include "gameboard/scene/gameboard_next_step.h"

#include "gameboard/scene/gameboard_example_manager.h"

namespace Korvel::TORVExamples {

using shell::NextStep;
using shell::StepTone;

shell::NextStep GameboardNextStep(GameboardExampleManager& m) {
  if (!m.isRunning()) return {"Press StartAR, then look at the floor in front of you", StepTone::Act, {}};
  const int surfaces = m.board().NumberOfPlanes();
  if (surfaces == 0)
    return {"Look down at the floor a metre or two ahead (right mouse button + mouse) and walk slowly (W/A/S/D): "
            "the board grows where the camera looks",
            StepTone::Act,
            {}};
  if (m.isReplacing()) {
    const engine::Button* done = m._replaceButton.get();
    // A missing button counts as ready and falls through to the Done hint.
    if (done != nullptr && !done->interactable)
      return {"Aim the middle of the screen at the highlighted floor: Done lights up where the actor fits",
              StepTone::Act,
              {}};
    return {"The actor stands where the middle of the screen aims: press Done to leave it there", StepTone::Act, {}};
  }
  if (m.actor() == nullptr)
    return {"The board has " + std::to_string(surfaces) + (surfaces == 1 ? " surface" : " surfaces") +
                ": press Place to put the actor on it",
            StepTone::Act,
            {}};
  // Tested before isMoving because the move routine can still be held during a jump, which would
  // hide this hint.
  if (m.isJumping()) return {"The actor jumps to the next surface…", StepTone::Wait, {}};
  if (m.isMoving()) return {"The actor walks to you along its path…", StepTone::Wait, {}};
  // An unset path means no call yet; a set but empty one means a call found no route.
  if (m.lastPath() && m.lastPath()->empty())
    return {"No path reaches you from the actor: look at the floor between you and it so the board covers it, then "
            "press Call again",
            StepTone::Problem,
            {}};
  return {"Press Call: the actor walks (and jumps) to where you stand. Walk elsewhere and call it again",
          m.lastPath() ? StepTone::Done : StepTone::Act,
          {}};
}

}  // namespace Korvel::TORVExamples

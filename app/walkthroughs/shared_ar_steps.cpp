/*
 * Turns the first note of a phone's panel into one frame of mouse or key input. Turning and
 * tilting come first: the phone walks only when the note asks for neither.
 */
#include "app/walkthroughs/shared_ar_steps.h"

#include <string>

namespace torv::walkthrough {

void FollowTheShoeHint(Context& c, int phone, int& swayFrame) {
  if (c.PanelSays(phone, "Tracking is limited")) return;  // hold still until it settles
  const shell::NextStep step = c.NextStep(phone);
  const std::string hint = step.notes.empty() ? "" : step.notes.front();
  engine::Vector2 look{0, 0};
  if (hint.find("turn right") != std::string::npos) look.x = 8;
  if (hint.find("turn left") != std::string::npos) look.x = -8;
  if (hint.find("look down") != std::string::npos) look.y = 8;
  if (hint.find("look up") != std::string::npos) look.y = -8;
  if (look.x != 0 || look.y != 0) {
    c.Look(phone, look);
  } else if (hint.find("step back") != std::string::npos) {
    c.Move(phone, SDLK_s);
  } else if (hint.find("walk closer") != std::string::npos) {
    c.Move(phone, SDLK_w);
  } else if (hint.find("step left and right") != std::string::npos) {
    // Counter values 0 to 14 step left and 15 to 29 right; the caller keeps the counter, so the
    // rhythm survives between calls.
    c.Move(phone, (swayFrame++ / 15) % 2 == 0 ? SDLK_a : SDLK_d);
  }
}

}  // namespace torv::walkthrough

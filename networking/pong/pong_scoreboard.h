// The Pong scoreboard and the game's feedback on the phone's screen, beside the game's own score
// text (which keeps its fixed wording and also shows the phone's sync state): a red and a blue
// label with each team's points ("Red 1", "Blue 0"), which team this phone plays, and for each
// hit and each goal a short banner in the team's colour; a hit also flashes the ball white, a
// goal flashes the goal the ball entered and pulses the scoring team's label.
//
// It reads the game through a PongPlayReader once a frame, after the game's own Update (so a
// goal or hit of this frame is seen in it). Goals are score changes; hits are the own paddle's
// hit lockout starting, or the ball turning back along the court near a paddle (how the other
// player's hits show on a phone that does not move the ball). Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/color.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"
#include "networking/pong/pong_play.h"

namespace Korvel::TORVExamples::Pong {

class PongScoreboard : public engine::Behaviour<PongScoreboard> {
 public:
  enum class Moment { None, Hit, Goal };
  struct Event {
    Moment kind = Moment::None;
    bool red = false;    // the team that hit or scored
    bool own = false;    // this phone's player hit (for a hit)
    double time = -1e9;  // engine time
  };

  PongPlayReader read;
  engine::Ref<engine::Image> redBadge, blueBadge;
  engine::Ref<engine::Text> redLabel, blueLabel, teamCaption;
  engine::Ref<engine::GameObject> banner;  // shown while an event is fresh
  engine::Ref<engine::Image> bannerBackdrop;
  engine::Ref<engine::Text> bannerText;

  void LateUpdate() override;

  const Event& lastEvent() const { return _last; }
  int hitCount() const { return _hits; }
  int goalCount() const { return _goals; }
  // The ball's latest motion (metres per second, session space); zero until it moves.
  engine::Vector3 ballVelocity() const { return _velocity; }

  static constexpr double kHitSeconds = 0.9;
  static constexpr double kGoalSeconds = 1.8;

 private:
  void Track(const PongPlay& play, double now);
  void Raise(Moment kind, bool red, bool own, double now, const PongPlay& play);
  void Show(const PongPlay& play, double now);
  void Flash(engine::GameObject* object, const engine::Color& base, bool on);

  engine::Transient<Event> _last;
  engine::Transient<int> _hits, _goals;
  engine::Transient<int> _red, _blue;
  engine::Transient<bool> _scoreKnown, _wasRecentlyHit, _hadBall;
  engine::Transient<engine::Vector3> _lastBall, _velocity;
  engine::Transient<int> _travel;  // the ball's direction along the court: -1, 0 (unknown), +1
  // What flashes for the latest event and the colour it goes back to.
  engine::Transient<engine::Ref<engine::GameObject>> _flashing;
  engine::Transient<engine::Color> _flashBase;
};

// Builds the scoreboard's labels in a row at `top` (pixels from the top of the screen), its
// banner across the middle of the screen, and the component reading the game through `read`.
PongScoreboard* BuildScoreboard(engine::Scene& scene, PongPlayReader read, float top);

}  // namespace Korvel::TORVExamples::Pong

/*
 * Detects goals and hits by comparing each frame's PongPlay with what was remembered from the
 * frame before, and shows them on screen. LateUpdate passes one snapshot first through Track,
 * which calls Raise when something happened, and then through Show, which redraws from the latest
 * event and its age. One event is kept at a time: a new one replaces the old after Raise has put
 * back the colour of whatever was flashing. BuildScoreboard creates the widgets and hands their
 * references to the component.
 */
#include "networking/pong/pong_scoreboard.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/mesh_renderer.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "networking/pong/pong_table.h"
#include "shell/shell_scenes.h"

using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::Vector3;

namespace Korvel::TORVExamples::Pong {

namespace {

constexpr float kJumpMetres = 0.5f;            // a move this long in a frame is a restart, not motion
constexpr float kTurnMetresPerSecond = 0.05f;  // slower motion along the court says nothing
constexpr float kHitMargin = 0.4f;             // beyond the reach, for the latency of the other's hits
constexpr double kHitGapSeconds = 0.3;         // one hit is not reported twice
constexpr double kFlashSeconds = 0.25;         // a hit's flash of the ball
const Color kWhite = Color::white();

// Moves each colour channel 55% of the way to white and keeps alpha: a channel of 0.16 becomes
// 0.16 + 0.84 * 0.55 = 0.62.
Color Lighter(const Color& c) {
  return {c.r + (1 - c.r) * 0.55f, c.g + (1 - c.g) * 0.55f, c.b + (1 - c.b) * 0.55f, c.a};
}
Color WithAlpha(Color c, float a) {
  c.a = a;
  return c;
}

// The first mesh renderer of an object or of its children named `name` (empty: any).
engine::MeshRenderer* Renderer(GameObject* object, const std::string& name = "") {
  if (object == nullptr) return nullptr;
  std::vector<engine::MeshRenderer*> renderers;
  object->GetComponentsInChildren(renderers);
  for (auto* r : renderers)
    if (name.empty() || r->gameObject().name == name) return r;
  return nullptr;
}

// The caller gets the image as the result and the text through `label`. The text is made with an
// empty rect because fillParent stretches it over the badge.
engine::Image* Badge(engine::Scene& scene, const std::string& name, engine::Rect rect, Color color,
                     engine::Text*& label) {
  GameObject* badge = scene.CreateObject(name);
  auto* image = badge->AddComponent<engine::Image>();
  image->rect = rect;
  image->color = color;
  image->raycastTarget = false;
  GameObject* text = shell::MakeText(scene, name + " Text", "", {}, 34);
  text->transform().SetParent(&badge->transform());
  label = text->GetComponent<engine::Text>();
  label->fillParent = true;
  label->alignment = engine::TextAnchor::MiddleCenter;
  return image;
}

}  // namespace

void PongScoreboard::LateUpdate() {
  const PongPlay play = read ? read() : PongPlay{};
  const double now = app().time().time();
  // Track runs before Show so that an event raised in this frame is also drawn in it.
  Track(play, now);
  Show(play, now);
}

void PongScoreboard::Track(const PongPlay& play, double now) {
  // Goals: the score as this phone knows it went up.
  const int red = play.red.value_or(0), blue = play.blue.value_or(0);
  // The first score this phone learns is only recorded: going from no score to 2 - 1 is no goal,
  // going from 2 - 1 to 3 - 1 is one for red. A score that drops, as when a game starts over,
  // raises nothing either.
  if (_scoreKnown && play.red && (red > _red || blue > _blue)) Raise(Moment::Goal, red > _red, false, now, play);
  _scoreKnown = play.red.has_value();
  _red = red;
  _blue = blue;

  // The own paddle's hit shows at once, as the lockout starts.
  if (play.recentlyHit && !_wasRecentlyHit) Raise(Moment::Hit, play.isHost, true, now, play);
  // Remembering the flag makes this a rising edge, so a lockout lasting many frames raises one
  // hit.
  _wasRecentlyHit = play.recentlyHit;

  // Any paddle's hit: the ball turns back along the court near a paddle.
  if (play.ball == nullptr) {
    // Without a ball the old position and direction are forgotten, so the next ball is not
    // compared with the place where the last one vanished.
    _hadBall = false;
    _travel = 0;
    return;
  }
  const Vector3 p = play.ball->transform().position();
  const float dt = app().time().deltaTime();
  // The first frame with a ball has no earlier position to compare with, and a zero dt would
  // divide by zero below.
  if (_hadBall && dt > 0) {
    const Vector3 step = p - static_cast<const Vector3&>(_lastBall);
    if (step.magnitude() > kJumpMetres) {
      _travel = 0;  // restarted from the centre after a goal
    } else if (std::fabs(step.z) / dt > kTurnMetresPerSecond) {
      _velocity = step * (1.0f / dt);
      const int travel = step.z > 0 ? 1 : -1;
      // A direction of 0 means unknown, so the first motion after a restart sets the direction and
      // is never taken for a turn.
      if (_travel != 0 && travel != _travel) {
        const auto near = [&](GameObject* paddle) {
          // A missing paddle counts as immensely far away, so it can never be credited with the
          // hit.
          return paddle != nullptr ? (paddle->transform().position() - p).magnitude() : 1e9f;
        };
        const float own = near(play.player), other = near(play.opponent);
        // With a reach of 0.5 m the nearer paddle may be up to 0.9 m from the ball. A turn further
        // away is a bounce off the end of the court and raises nothing.
        if (std::min(own, other) <= play.reach + kHitMargin) {
          const bool ownHit = own <= other;
          // Red is the host's team. On the other phone isHost is false, so its own hit gives blue
          // and the opponent's gives red.
          Raise(Moment::Hit, ownHit ? play.isHost : !play.isHost, ownHit, now, play);
        }
      }
      _travel = travel;
    }
  }
  _lastBall = p;
  _hadBall = true;
}

void PongScoreboard::Raise(Moment kind, bool red, bool own, double now, const PongPlay& play) {
  // One hit can arrive twice, from the lockout and from the ball turning. Dropped hits leave _last
  // alone, so the gap runs from the accepted one: after a hit at 10.0 s, one at 10.1 s is dropped
  // and one at 10.4 s counts.
  if (kind == Moment::Hit && _last.kind == Moment::Hit && now - _last.time < kHitGapSeconds) return;
  // A hit right after a goal is dropped too, so it cannot replace the goal's banner at once. Goals
  // themselves are never dropped.
  if (kind == Moment::Hit && _last.kind == Moment::Goal && now - _last.time < kHitGapSeconds) return;
  // This must come before _flashBase is read again below: if the same ball were still white from
  // its last flash, white would be stored as its normal colour and it would stay white.
  if (GameObject* previous = _flashing.get()) Flash(previous, _flashBase, false);
  _last = Event{kind, red, own, now};
  if (kind == Moment::Hit) {
    _hits = _hits + 1;
    _flashing = Ref<GameObject>(play.ball);
  } else {
    _goals = _goals + 1;
    // A point for red means the ball entered the blue goal, and the other way round.
    engine::MeshRenderer* goal = Renderer(play.field, red ? "BlueGoal" : "RedGoal");
    _flashing = Ref<GameObject>(goal != nullptr ? &goal->gameObject() : nullptr);
  }
  if (engine::MeshRenderer* r = Renderer(_flashing.get())) _flashBase = r->material().color;
}

void PongScoreboard::Flash(GameObject* object, const Color& base, bool on) {
  if (engine::MeshRenderer* r = Renderer(object)) r->material().color = on ? kWhite : base;
}

void PongScoreboard::Show(const PongPlay& play, double now) {
  if (engine::Text* t = redLabel.get()) t->text = "Red " + std::to_string(play.red.value_or(0));
  if (engine::Text* t = blueLabel.get()) t->text = "Blue " + std::to_string(play.blue.value_or(0));
  if (engine::Text* t = teamCaption.get()) t->text = !play.connected ? "" : play.isHost ? "You: Red" : "You: Blue";

  const double age = now - _last.time;
  const bool hit = _last.kind == Moment::Hit && age < kHitSeconds;
  const bool goal = _last.kind == Moment::Goal && age < kGoalSeconds;
  // Lit for the first half of each quarter second: at age 0.30 s the remainder is 0.05, so lit; at
  // 0.40 s it is 0.15, so dark.
  const bool blink = std::fmod(age, 0.25) < 0.125;  // 4 Hz
  const Color teamColour = TeamColor(_last.red);

  // The scoring team's label pulses while the goal is fresh.
  if (engine::Image* b = redBadge.get())
    b->color = goal && _last.red && blink ? Lighter(TeamColor(true)) : TeamColor(true);
  // Both badges are written each frame, so a label returns to its plain team colour without a
  // separate reset.
  if (engine::Image* b = blueBadge.get())
    b->color = goal && !_last.red && blink ? Lighter(TeamColor(false)) : TeamColor(false);

  if (GameObject* b = banner.get()) b->SetActive(hit || goal);
  if (hit || goal) {
    if (engine::Image* backdrop = bannerBackdrop.get()) backdrop->color = WithAlpha(teamColour, 0.85f);
    if (engine::Text* t = bannerText.get()) {
      const std::string team = _last.red ? "Red" : "Blue";
      t->text = goal ? "Goal! Point for " + team : _last.own ? "You hit the ball!" : team + " hits the ball!";
    }
  }

  // The ball flashes once for a hit; the goal entered blinks while the goal is fresh.
  if (GameObject* f = _flashing.get()) {
    // The ball's flash ends after 0.25 s although the hit's banner stays for 0.9 s.
    const bool on = hit ? age < kFlashSeconds : goal && blink;
    Flash(f, _flashBase, on);
    // Released only after the Flash call above, which by then has written the base colour back
    // because `on` is false.
    if (!hit && !goal) _flashing = Ref<GameObject>();
  }
}

PongScoreboard* BuildScoreboard(engine::Scene& scene, PongPlayReader read, float top) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  const float h = static_cast<float>(scene.app().input().screen().height);
  // On a screen 1080 wide the badges are 200 wide: red spans 40 to 240, the dash 240 to 280, blue
  // 280 to 480, and the caption 500 to 1040. At 720 they shrink to 640 * 0.26 = 166.
  const float badgeWidth = std::min(200.0f, (w - 80) * 0.26f);
  const float height = 60;
  auto* board = scene.CreateObject("PongScoreboard")->AddComponent<PongScoreboard>();
  board->read = std::move(read);

  engine::Text* redLabel = nullptr;
  engine::Text* blueLabel = nullptr;
  board->redBadge =
      Ref<engine::Image>(Badge(scene, "RedTeam", {40, top, badgeWidth, height}, TeamColor(true), redLabel));
  GameObject* dash = shell::MakeText(scene, "TeamsDash", "–", {40 + badgeWidth, top, 40, height}, 40);
  dash->GetComponent<engine::Text>()->alignment = engine::TextAnchor::MiddleCenter;
  board->blueBadge = Ref<engine::Image>(
      Badge(scene, "BlueTeam", {80 + badgeWidth, top, badgeWidth, height}, TeamColor(false), blueLabel));
  board->redLabel = Ref<engine::Text>(redLabel);
  board->blueLabel = Ref<engine::Text>(blueLabel);
  const float captionLeft = 100 + 2 * badgeWidth;
  GameObject* caption = shell::MakeText(scene, "TeamCaption", "", {captionLeft, top, w - 40 - captionLeft, height}, 30);
  caption->GetComponent<engine::Text>()->alignment = engine::TextAnchor::MiddleLeft;
  board->teamCaption = Ref<engine::Text>(caption->GetComponent<engine::Text>());

  GameObject* banner = scene.CreateObject("HitGoalBanner");
  auto* backdrop = banner->AddComponent<engine::Image>();
  backdrop->rect = {w * 0.08f, h * 0.4f, w * 0.84f, 110};
  backdrop->raycastTarget = false;
  GameObject* text = shell::MakeText(scene, "HitGoalBanner Text", "", {}, 50);
  text->transform().SetParent(&banner->transform());
  auto* bannerText = text->GetComponent<engine::Text>();
  bannerText->fillParent = true;
  bannerText->alignment = engine::TextAnchor::MiddleCenter;
  // Hidden from the start; Show turns it on while an event is fresh.
  banner->SetActive(false);
  board->banner = Ref<GameObject>(banner);
  board->bannerBackdrop = Ref<engine::Image>(backdrop);
  board->bannerText = Ref<engine::Text>(bannerText);
  return board;
}

}  // namespace Korvel::TORVExamples::Pong

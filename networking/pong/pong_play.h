// What a Pong game shows of itself, read afresh from either game's controller each time it is
// asked for: the scoreboard (its team labels and hit and goal feedback) and the next-step
// guidance read it once a frame. Each game supplies its own reader; the pointers in a PongPlay
// are valid only within the frame it was read in.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/scene/game_object.h"
#include "networking/pong/pong_court.h"

namespace Korvel::TORVExamples::Pong {

struct PongPlay {
  PongTableSize court{};
  float reach = 0.5f;                                       // how near the ball a paddle hits it
  std::shared_ptr<arplatform::SharedARNetworking> session;  // null before Join
  bool connected = false;
  bool isHost = false;        // team red, the -z end; the other player is team blue
  bool synced = false;        // the other player's phone is stable
  bool startOffered = false;  // the start button is shown
  bool started = false;
  // The score as this phone knows it; empty while it has none (the replicated game's other
  // player before the host sets the score).
  std::optional<int> red, blue;
  bool recentlyHit = false;  // the own paddle hit the ball within the lockout
  engine::GameObject* field = nullptr;
  engine::GameObject* ball = nullptr;
  engine::GameObject* player = nullptr;    // this phone's paddle
  engine::GameObject* opponent = nullptr;  // the other player's paddle
};

using PongPlayReader = std::function<PongPlay()>;

}  // namespace Korvel::TORVExamples::Pong

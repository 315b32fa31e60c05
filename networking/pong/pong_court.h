// The sizes of the two Pong courts, shared by the scenes that build them and by whoever plans
// where players stand (the window's start poses, the next-step guidance). Plain constants, no
// code to link.
//
// A court lies along world z (the host's session space): the host's paddle at -paddleOffset,
// the other player's at +paddleOffset, the ball bouncing within ±halfWidth (x) by ±halfLength
// (z) of the centre. The green plate runs kGoalDepth / 2 past each end so the goals lie on it.
#pragma once

namespace Korvel::TORVExamples::Pong {

struct PongTableSize {
  float halfWidth;     // court half-width along x (the ball's bounce bound)
  float halfLength;    // court half-length along z (the ball's bounce bound)
  float paddleOffset;  // paddles stand this far from the centre along z
};

// The hand-made game's court: the ball's bounds and the paddles' places are the game's own
// (2.5 m either way, paddles 2 m out).
inline constexpr PongTableSize kPongCourt{2.5f, 2.5f, 2.0f};
// The replicated game's smaller court (1.25 m either way, paddles 1 m out).
inline constexpr PongTableSize kPongHLAPICourt{1.25f, 1.25f, 1.0f};

// Depth of each goal plate along z.
inline constexpr float kGoalDepth = 0.3f;

// Half the plate's length along z, goals included.
constexpr float PlateHalfLength(const PongTableSize& s) { return s.halfLength + kGoalDepth * 0.5f; }

}  // namespace Korvel::TORVExamples::Pong

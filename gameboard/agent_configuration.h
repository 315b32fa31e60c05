// How an agent moves over the board: how far it jumps, what a jump costs and which search
// CalculatePath runs for it. A plain value record.
#pragma once

namespace Korvel::TORVExamples::Gameboard {

enum class PathFindingBehaviour : int {
  // Search only the surface under the start.
  SingleSurface = 0,
  // Search the start surface, then hop greedily to neighbouring surfaces towards the goal.
  InterSurfacePreferPerformance = 1,
  // One search over all surfaces and the gaps between them.
  InterSurfacePreferResults = 2,
};

struct AgentConfiguration {
  // Longest jump the agent can make, metres.
  float JumpDistance = 0.0f;
  // Extra cost of every path step that leaves a surface or changes height.
  int JumpPenalty = 0;
  PathFindingBehaviour Behaviour = PathFindingBehaviour::SingleSurface;

  constexpr AgentConfiguration() = default;
  constexpr AgentConfiguration(int jumpPenalty, float jumpDistance, PathFindingBehaviour behaviour)
      : JumpDistance(jumpDistance), JumpPenalty(jumpPenalty), Behaviour(behaviour) {}

  // Walks on one surface only: no jumps, no penalty.
  static constexpr AgentConfiguration CreateSimpleAgent() { return {0, 0.0f, PathFindingBehaviour::SingleSurface}; }
  // Jumps up to 1 m at a penalty of 2 per jump.
  static constexpr AgentConfiguration CreateJumpingAgent(PathFindingBehaviour pathFindingBehaviour) {
    return {2, 1.0f, pathFindingBehaviour};
  }
};

}  // namespace Korvel::TORVExamples::Gameboard

/*
 * Checks the default board and agent settings, the settings a GameBoard refuses, and its
 * conversions between positions and tiles. The settings records do no checking themselves, so each
 * refusal is provoked by building a board from a changed copy of the defaults. Messages are
 * compared word for word, so new wording or another order of checks in the board fails here.
 */
#include "gameboard/board_configuration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "gameboard/agent_configuration.h"
#include "gameboard/game_board.h"

namespace Korvel::TORVExamples::Gameboard {
namespace {

TEST(BoardConfiguration, DefaultHoldsTheTableValuesAndGivesA64TileRoot) {
  BoardConfiguration c = BoardConfiguration::Default();
  EXPECT_EQ(c.TileSize, 0.15f);
  EXPECT_EQ(c.SpatialChunkSize, 10.0f);
  EXPECT_EQ(c.KernelSize, 3);
  EXPECT_EQ(c.KernelStdDevTol, 0.2f);
  EXPECT_EQ(c.MaxSlope, 25.0f);
  EXPECT_EQ(c.MinElevation, -10.0f);
  EXPECT_EQ(c.StepHeight, 0.1f);
  EXPECT_EQ(c.LayerMask, 1u);
  GameBoard board(c);
  // 10 m / 0.15 m floors to 66 tiles; the root is the power of two below that, 64 = 2^6.
  EXPECT_EQ(board.SpatialTree().InitialRank(), 6);
  EXPECT_EQ(board.SpatialTree().RootSize(), 64);
  EXPECT_EQ(board.NumberOfPlanes(), 0);
}

// One table row: `change` edits a default configuration and `error` is the exact message expected
// from the constructor.
struct ConfigurationCase {
  const char* name;
  std::function<void(BoardConfiguration&)> change;
  const char* error;  // nullptr: accepted
};

TEST(GameBoard, ConstructionChecksTheConfigurationInOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ConfigurationCase cases[] = {
      {"tile size zero before the other checks",
       [](BoardConfiguration& c) {
         // Three settings are bad at once, so the message reveals which check runs first.
         c.TileSize = 0;
         c.KernelSize = 4;
         c.MaxSlope = 50;
       },
       "Tile size must be greater than zero."},
      {"negative tile size", [](BoardConfiguration& c) { c.TileSize = -0.1f; }, "Tile size must be greater than zero."},
      {"even kernel before the slope",
       [](BoardConfiguration& c) {
         c.KernelSize = 4;
         c.MaxSlope = 50;
       },
       "Kernel size must be an odd number."},
      {"kernel -3 is odd", [](BoardConfiguration& c) { c.KernelSize = -3; }, nullptr},
      {"slope 40 accepted", [](BoardConfiguration& c) { c.MaxSlope = 40; }, nullptr},
      {"slope 40.5 rejected", [](BoardConfiguration& c) { c.MaxSlope = 40.5f; },
       "MaxSlope must be less than  or equal to 40 degrees."},
      {"NaN tile size", [=](BoardConfiguration& c) { c.TileSize = nan; }, "Tile size must be a finite number."},
      {"NaN step height", [=](BoardConfiguration& c) { c.StepHeight = nan; }, "StepHeight must be a number, not NaN."},
      {"chunk of 3 tiles", [](BoardConfiguration& c) { c.SpatialChunkSize = 0.5f; },
       "Spatial chunk size must span between 4 and 1073741824 tiles."},
      {"chunk of 4 tiles", [](BoardConfiguration& c) { c.SpatialChunkSize = 0.61f; }, nullptr},
      {"negative chunk", [](BoardConfiguration& c) { c.SpatialChunkSize = -10; },
       "Spatial chunk size must span between 4 and 1073741824 tiles."},
  };
  for (const ConfigurationCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Fresh defaults for each row keep one row's change out of the next.
    BoardConfiguration c = BoardConfiguration::Default();
    test.change(c);
    if (test.error == nullptr) {
      EXPECT_NO_THROW(GameBoard{c});
      continue;
    }
    try {
      GameBoard board(c);
      // Reached only when the constructor did not throw; without it a wrongly accepted
      // configuration would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), test.error);
    }
  }
}

TEST(AgentConfiguration, FactoriesAndConstructorArgumentOrder) {
  AgentConfiguration simple = AgentConfiguration::CreateSimpleAgent();
  EXPECT_EQ(simple.JumpDistance, 0.0f);
  EXPECT_EQ(simple.JumpPenalty, 0);
  EXPECT_EQ(simple.Behaviour, PathFindingBehaviour::SingleSurface);

  AgentConfiguration jumping = AgentConfiguration::CreateJumpingAgent(PathFindingBehaviour::InterSurfacePreferResults);
  EXPECT_EQ(jumping.JumpDistance, 1.0f);
  EXPECT_EQ(jumping.JumpPenalty, 2);
  EXPECT_EQ(jumping.Behaviour, PathFindingBehaviour::InterSurfacePreferResults);

  // The constructor takes the penalty before the distance, the reverse of the field order. Unequal
  // values make a swap visible.
  AgentConfiguration custom(7, 0.5f, PathFindingBehaviour::InterSurfacePreferPerformance);
  EXPECT_EQ(custom.JumpPenalty, 7);
  EXPECT_EQ(custom.JumpDistance, 0.5f);
  EXPECT_EQ(static_cast<int>(custom.Behaviour), 1);
}

TEST(GameBoard, TileConversionsFloorAndCentre) {
  GameBoard board(BoardConfiguration::Default());
  // 0.31 / 0.15 = 2.07 floors to 2, and -0.01 / 0.15 = -0.07 floors to -1, where truncation would
  // give 0.
  EXPECT_EQ(board.PositionToTile({0.31f, 5.0f, -0.01f}), Vector2Int(2, -1));
  // Centres lie half a tile in: 2 * 0.15 + 0.075 = 0.375 and -1 * 0.15 + 0.075 = -0.075.
  engine::Vector3 centre = board.GridNodeToPosition(GridNode(Vector2Int(2, -1), 1.5f));
  EXPECT_FLOAT_EQ(centre.x, 0.375f);
  EXPECT_FLOAT_EQ(centre.y, 1.5f);
  EXPECT_FLOAT_EQ(centre.z, -0.075f);
  engine::Vector2 flat = board.TileToPosition(Vector2Int(2, -1));
  EXPECT_FLOAT_EQ(flat.x, 0.375f);
  EXPECT_FLOAT_EQ(flat.y, -0.075f);
  GridNode made = board.PositionToGridNode({0.31f, 5.0f, -0.01f});
  EXPECT_EQ(made.Coordinates, Vector2Int(2, -1));
  EXPECT_EQ(made.Elevation, 0.0f);
  EXPECT_THROW(board.PositionToTile({std::nanf(""), 0, 0}), std::invalid_argument);
  // 1e30 is finite, so it gets past the finiteness check and fails the tile range check instead.
  EXPECT_THROW(board.PositionToTile({1e30f, 0, 0}), std::invalid_argument);
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard

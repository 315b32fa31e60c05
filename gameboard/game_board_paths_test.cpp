/*
 * Runs path requests and position queries against a board built by scanning a height field, from
 * one flat surface to pairs split by a gap or a step. Where a test reshapes the field, it does so
 * before the scan that must see it, since a later Fill leaves tiles already scanned as they were.
 * Paths are mostly compared as tile coordinates. Surfaces are addressed in the order the scans
 * created them, so in the two-surface tests index 0 is the start side and index 1 the goal side.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "gameboard/test_support/board_fixture.h"
#include "gameboard/utils.h"

namespace Korvel::TORVExamples::Gameboard {
namespace {

using Testing::BoardFixture;
using Testing::HeightField;

// Shared by the tests and const, so a test that needs another setting copies one and changes the
// copy.
const AgentConfiguration kWalker = AgentConfiguration::CreateSimpleAgent();
const AgentConfiguration kJumper =
    AgentConfiguration::CreateJumpingAgent(PathFindingBehaviour::InterSurfacePreferResults);

// Maps each waypoint back to its tile, one entry per waypoint in path order. Height is lost here,
// so tests that care about elevation check WorldPosition.y separately.
std::vector<Vector2Int> Tiles(const GameBoard& board, const std::vector<Waypoint>& path) {
  std::vector<Vector2Int> tiles;
  for (const Waypoint& w : path) tiles.push_back(board.PositionToTile(w.WorldPosition));
  return tiles;
}

// Both ends are inclusive: Row(18, 22, 18) gives five tiles. The z index goes into the second
// component of Vector2Int, which the code calls y.
std::vector<Vector2Int> Row(int x0, int x1, int z) {
  std::vector<Vector2Int> tiles;
  for (int x = x0; x <= x1; ++x) tiles.emplace_back(x, z);
  return tiles;
}

// Surfaces are matched by pointer identity, not by content, so the argument must be one of the
// board's own surface pointers.
size_t FirstOn(const std::vector<Waypoint>& path, const std::shared_ptr<const Surface>& surface) {
  size_t i = 0;
  while (i < path.size() && path[i].Surface != surface) ++i;
  // EXPECT_LT records the failure without leaving the helper. Returning 0 instead of path.size()
  // then keeps the caller's index inside any path that has waypoints.
  EXPECT_LT(i, path.size());
  return i < path.size() ? i : 0;
}

// Collects the warning lines written while it lives.
struct WarningLog {
  // Declaration order matters: members are destroyed in reverse, so the subscription goes before
  // the lines its callback writes to, and the scope goes before the log it refers to.
  engine::Log log;
  engine::LogScope scope{log};
  std::vector<std::string> lines;
  engine::Subscription subscription =
      log.logMessageReceived().Subscribe([this](const std::string& message, const std::string&, engine::LogType type) {
        // The callback captures this, so the object has to stay at one address while it is
        // subscribed.
        if (type == engine::LogType::Warning) lines.push_back(message);
      });
};

TEST(GameBoardPaths, PathEndsOnTheGoalWithOneWaypointPerStep) {
  BoardFixture f;
  f.ScanAt(20, 20);
  auto path = f.board.CalculatePath(BoardFixture::Centre(17, 18), BoardFixture::Centre(22, 18), kWalker);
  // The start tile is not part of the path: walking from 17 to 22 yields five waypoints, 18 to 22.
  EXPECT_EQ(Tiles(f.board, path), Row(18, 22, 18));
  for (const Waypoint& w : path) {
    EXPECT_EQ(w.Type, Waypoint::MovementType::Walk);
    EXPECT_EQ(w.Surface, f.board.Surfaces()[0]);
    EXPECT_EQ(w.WorldPosition.y, 0.0f);
  }
  EXPECT_EQ(path.back().WorldPosition, BoardFixture::Centre(22, 18, 0.0f));

  // A diagonal neighbour is reachable without the two straight ones between.
  auto diagonal = f.board.CalculatePath(BoardFixture::Centre(16, 16), BoardFixture::Centre(19, 19), kWalker);
  ASSERT_FALSE(diagonal.empty());
  EXPECT_EQ(Tiles(f.board, diagonal).back(), Vector2Int(19, 19));
  // Begins at the start tile because the path leaves it out; otherwise the first step would go
  // unchecked. The larger of the two axis differences is 1 for straight and diagonal steps alike,
  // and 2 or more for a skipped tile.
  Vector2Int previous(16, 16);
  for (Vector2Int t : Tiles(f.board, diagonal)) {
    EXPECT_LE(std::max(std::abs(t.x - previous.x), std::abs(t.y - previous.y)), 1);
    previous = t;
  }
}

TEST(GameBoardPaths, UnreachableGoalGivesThePathToTheNearestReachableTile) {
  BoardFixture f;
  f.ScanAt(20, 20);
  // Starts as true so that the EXPECT_FALSE below proves the call wrote the flag. The second call
  // then has to turn it back to true.
  bool reached = true;
  auto path =
      Utils::CalculatePath(f.board, BoardFixture::Centre(19, 18), BoardFixture::Centre(40, 18), kWalker, reached);
  // The scan covers tiles 16 to 23, so 23 is the closest the walker can get to 40. A partial path
  // is returned as a normal path, and only the flag tells the two outcomes apart.
  EXPECT_EQ(Tiles(f.board, path), Row(20, 23, 18));
  EXPECT_FALSE(reached);
  Utils::CalculatePath(f.board, BoardFixture::Centre(19, 18), BoardFixture::Centre(21, 18), kWalker, reached);
  EXPECT_TRUE(reached);
  // The start is already nearest: nothing to walk.
  EXPECT_TRUE(f.board.CalculatePath(BoardFixture::Centre(23, 18), BoardFixture::Centre(40, 18), kWalker).empty());
}

TEST(GameBoardPaths, RequestsThatCannotStartWarnAndReturnNothing) {
  WarningLog warnings;
  BoardFixture f;
  // Nothing has been scanned yet, so no surface can hold the start. This request must come before
  // ScanAt to produce the first of the two expected warnings.
  EXPECT_TRUE(f.board.CalculatePath(BoardFixture::Centre(1, 1), BoardFixture::Centre(5, 5), kJumper).empty());
  f.ScanAt(20, 20);
  // Equality is judged by tile, not by position: 2.75 / 0.15 = 18.3 and 2.76 / 0.15 = 18.4 both
  // fall in tile 18, and the height of 7 plays no part.
  EXPECT_TRUE(f.board.CalculatePath(BoardFixture::Centre(18, 18), {2.75f, 7.0f, 2.76f}, kWalker).empty());
  EXPECT_EQ(warnings.lines, (std::vector<std::string>{"Could not locate start position on any surface.",
                                                      "Attempted to calculate path to the same position."}));
}

TEST(GameBoardPaths, BadRequestsAreRejected) {
  BoardFixture f;
  f.ScanAt(20, 20);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto from = BoardFixture::Centre(17, 17), to = BoardFixture::Centre(20, 20);
  EXPECT_THROW(f.board.CalculatePath({nan, 0, 0}, to, kWalker), std::invalid_argument);
  EXPECT_THROW(f.board.CalculatePath(from, {0, 0, std::numeric_limits<float>::infinity()}, kWalker),
               std::invalid_argument);
  // Only the jump distance differs from kJumper, and both positions are valid, so the exception
  // can only come from that field.
  AgentConfiguration endless = kJumper;
  endless.JumpDistance = std::numeric_limits<float>::infinity();
  EXPECT_THROW(f.board.CalculatePath(from, to, endless), std::invalid_argument);
  AgentConfiguration unknown = kWalker;
  // A cast is the way to get a value outside the enumerators. The request is otherwise valid, so
  // it gets as far as the choice of search.
  unknown.Behaviour = static_cast<PathFindingBehaviour>(7);
  EXPECT_THROW(f.board.CalculatePath(from, to, unknown), std::logic_error);
}

TEST(GameBoardPaths, JumpingAgentCrossesTheGapOntoATable70cmUp) {
  BoardFixture f;
  // The upper bounds of Fill are exclusive: tiles 30 to 39 in x are raised. Each tile is judged
  // with its neighbours, which is why the usable table starts one tile further in, at 31.
  f.field.Fill(30, 14, 40, 26, 0.7f);
  f.ScanAt(24, 20);  // floor up to x = 27
  f.ScanAt(27, 20);  // floor up to x = 28; the windows at 29 and 30 straddle the table's edge
  f.ScanAt(34, 20);  // table from x = 31
  // Three scans but two surfaces: the second overlaps the first at the same height and extends the
  // floor instead of adding a plane.
  ASSERT_EQ(f.board.NumberOfPlanes(), 2);
  const auto& floor = f.board.Surfaces()[0];
  const auto& table = f.board.Surfaces()[1];
  EXPECT_TRUE(floor->ContainsElement(Vector2Int(28, 20)));
  EXPECT_TRUE(table->ContainsElement(Vector2Int(31, 20)));
  EXPECT_FALSE(f.board.Surfaces()[0]->ContainsElement(Vector2Int(29, 20)));

  auto path = f.board.CalculatePath(BoardFixture::Centre(21, 20), BoardFixture::Centre(35, 20), kJumper);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(Tiles(f.board, path).back(), Vector2Int(35, 20));
  EXPECT_FLOAT_EQ(path.back().WorldPosition.y, 0.7f);
  // path.size() stands for "not found yet", so the loop records only the first waypoint on the
  // table and the assertion after it can detect that there was none.
  size_t entries = 0, firstOnTable = path.size();
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i].Type == Waypoint::MovementType::SurfaceEntry) ++entries;
    if (path[i].Surface == table && firstOnTable == path.size()) firstOnTable = i;
  }
  EXPECT_EQ(entries, 1u);
  ASSERT_LT(firstOnTable, path.size());
  EXPECT_EQ(path[firstOnTable].Type, Waypoint::MovementType::SurfaceEntry);
  // Together with the line above, this pins the change of surface to the entry waypoint itself:
  // the one before it still belongs to the floor.
  EXPECT_EQ(path[firstOnTable - 1].Surface, floor);

  // Walkers stay on the floor and stop at its edge nearest to the goal.
  EXPECT_EQ(
      Tiles(f.board, f.board.CalculatePath(BoardFixture::Centre(21, 20), BoardFixture::Centre(35, 20), kWalker)).back(),
      Vector2Int(28, 20));
}

TEST(GameBoardPaths, GlobalSearchCrossesSixGapTilesButNotSeven) {
  for (int holes : {4, 5}) {
    SCOPED_TRACE(holes);
    BoardFixture f;
    // With 4 holes, tiles 30 to 33 are missing, and 29 and 34 are lost as well because their
    // windows touch a hole. That leaves a gap of 29 to 34, six tiles; 5 holes give 29 to 35,
    // seven.
    f.field.Fill(30, 0, 30 + holes, 96, HeightField::kHole);
    f.ScanAt(26, 20);          // left surface up to x = 28
    f.ScanAt(35 + holes, 20);  // right surface from x = 31 + holes
    ASSERT_EQ(f.board.NumberOfPlanes(), 2);
    EXPECT_TRUE(f.board.Surfaces()[1]->ContainsElement(Vector2Int(31 + holes, 20)));
    bool reached = false;
    auto path = Utils::CalculatePath(f.board, BoardFixture::Centre(23, 20), BoardFixture::Centre(36 + holes, 20),
                                     kJumper, reached);
    EXPECT_EQ(reached, holes == 4) << "gap of " << holes + 2 << " tiles";
    if (reached) {
      EXPECT_EQ(Tiles(f.board, path).back(), Vector2Int(36 + holes, 20));
      EXPECT_EQ(path[FirstOn(path, f.board.Surfaces()[1])].Type, Waypoint::MovementType::SurfaceEntry);
    }
  }
}

TEST(GameBoardPaths, ZeroJumpDistanceStepsOnlyBetweenSurfacesOfEqualElevation) {
  const AgentConfiguration rigid(0, 0.0f, PathFindingBehaviour::InterSurfacePreferResults);
  struct Case {
    int secondCentre;
    float secondHeight;
    bool reached;
  };
  // The three cases change one thing at a time: adjacent and level is reached, adjacent but 5 cm
  // higher is not, and level but one tile apart is not.
  const Case cases[] = {{28, 0.0f, true}, {28, 0.05f, false}, {29, 0.0f, false}};
  for (const Case& c : cases) {
    BoardFixture f;
    f.ScanAt(20, 20);  // tiles 16..23
    // Refilling the whole field between the scans leaves the first surface at height 0 while the
    // second patch is flat at its own height, so no window sees a step and no tile is rejected.
    f.field.Fill(0, 0, 96, 96, c.secondHeight);
    f.ScanAt(c.secondCentre, 20);  // from 24 (adjacent) or 25 (one tile apart)
    ASSERT_EQ(f.board.NumberOfPlanes(), 2);
    bool reached = false;
    auto path =
        Utils::CalculatePath(f.board, BoardFixture::Centre(17, 20), BoardFixture::Centre(30, 20), rigid, reached);
    EXPECT_EQ(reached, c.reached) << c.secondCentre << " " << c.secondHeight;
    if (c.reached) {
      EXPECT_EQ(path[FirstOn(path, f.board.Surfaces()[1])].Type, Waypoint::MovementType::SurfaceEntry);
    }
  }
}

TEST(GameBoardPaths, LocalSearchHopsGreedilyAndAddsOnlyWalkSteps) {
  BoardFixture f;
  f.field.Fill(30, 0, 31, 96, HeightField::kHole);
  f.ScanAt(26, 20);  // left up to 28
  f.ScanAt(36, 20);  // right from 32
  const auto agent = AgentConfiguration::CreateJumpingAgent(PathFindingBehaviour::InterSurfacePreferPerformance);
  auto path = f.board.CalculatePath(BoardFixture::Centre(23, 20), BoardFixture::Centre(36, 20), agent);
  // Tile 32, where the hop lands, has no waypoint, so the list jumps from 28 to 33. Callers cannot
  // recognise the hop by its type, only by the distance or the change of surface.
  std::vector<Vector2Int> expected = Row(24, 28, 20);
  for (Vector2Int t : Row(33, 36, 20)) expected.push_back(t);
  EXPECT_EQ(Tiles(f.board, path), expected);
  for (const Waypoint& w : path) EXPECT_EQ(w.Type, Waypoint::MovementType::Walk);
  EXPECT_EQ(path.back().Surface, f.board.Surfaces()[1]);
}

TEST(GameBoardPaths, LocalSearchReachesAGoalOnTheTileWhereItLands) {
  // The hop from tile 31 lands on 32, the goal itself: the search from there must still end on
  // it (through a neighbour and back), not stop before the hop.
  BoardFixture f;
  f.field.Fill(30, 0, 31, 96, HeightField::kHole);
  f.ScanAt(26, 20);
  f.ScanAt(36, 20);
  const auto agent = AgentConfiguration::CreateJumpingAgent(PathFindingBehaviour::InterSurfacePreferPerformance);
  bool reached = false;
  auto path = Utils::CalculatePath(f.board, BoardFixture::Centre(23, 20), BoardFixture::Centre(32, 20), agent, reached);
  EXPECT_TRUE(reached);
  // Five steps from 24 to 28, then one to a neighbour of 32 and one back: seven is the least a
  // path that ends on the goal can have.
  ASSERT_GE(path.size(), 7u);
  EXPECT_EQ(Tiles(f.board, path).back(), Vector2Int(32, 20));
  EXPECT_EQ(path.back().Surface, f.board.Surfaces()[1]);
}

TEST(GameBoardPaths, PositionQueries) {
  BoardFixture f;
  float elevation = 0;
  engine::Vector3 p;
  EXPECT_FALSE(f.board.IsWalkable(3.0f, 3.0f, elevation));
  // A miss still writes the output, so the initial 0 must be gone.
  EXPECT_EQ(elevation, std::numeric_limits<float>::lowest());
  EXPECT_FALSE(f.board.SamplePosition(BoardFixture::Centre(20, 20), 1.0f, p));
  // Failed SamplePosition and FindNearest calls report the centre of tile (0, 0) at height 0,
  // which looks like a real position. FindRandomPosition reports the zero vector instead. The
  // return value is what tells a miss from a hit.
  EXPECT_EQ(p, engine::Vector3(0.075f, 0.0f, 0.075f));
  EXPECT_FALSE(f.board.FindNearest(BoardFixture::Centre(20, 20), p));
  EXPECT_EQ(p, engine::Vector3(0.075f, 0.0f, 0.075f));
  EXPECT_FALSE(f.board.FindRandomPosition(BoardFixture::Centre(20, 20), 1.0f, p));
  EXPECT_EQ(p, engine::Vector3::zero());
  EXPECT_EQ(Utils::FindNearestLinear(f.board, {1, 1, 1}), engine::Vector3::zero());

  f.field.Fill(0, 0, 96, 96, 0.25f);
  f.ScanAt(20, 20);  // tiles 16..23
  EXPECT_TRUE(f.board.IsWalkable(BoardFixture::Centre(18, 19).x, BoardFixture::Centre(18, 19).z, elevation));
  EXPECT_EQ(elevation, 0.25f);
  // From tile 30 a range of 1.25 m (8 tiles) covers 22..37: the nearest node is at 23.
  EXPECT_TRUE(f.board.SamplePosition(BoardFixture::Centre(30, 20), 1.25f, p));
  EXPECT_EQ(p, BoardFixture::Centre(23, 20, 0.25f));
  // From tile 32 the same 8 tiles cover 24 to 39, which just misses the last node at 23.
  // FindNearest has no such limit and finds it from tile 40.
  EXPECT_FALSE(f.board.SamplePosition(BoardFixture::Centre(32, 20), 1.25f, p));
  EXPECT_TRUE(f.board.FindNearest(BoardFixture::Centre(40, 20), p));
  EXPECT_EQ(p, BoardFixture::Centre(23, 20, 0.25f));
  EXPECT_EQ(Utils::FindNearestLinear(f.board, BoardFixture::Centre(40, 20, 0.25f)),
            BoardFixture::Centre(23, 20, 0.25f));
  // 2.71 / 0.15 = 18.07 and 2.99 / 0.15 = 19.9 give tile (18, 19), whose node supplies the height.
  // The next line hits a tile without a node, so the given height of 9 is kept.
  EXPECT_EQ(f.board.SnapToGrid({2.71f, 9.0f, 2.99f}), BoardFixture::Centre(18, 19, 0.25f));
  EXPECT_EQ(f.board.SnapToGrid({0.01f, 9.0f, 0.01f}), BoardFixture::Centre(0, 0, 9.0f));

  std::set<std::pair<int, int>> picked;
  f.board.SetRandomSeed(42);
  engine::Vector3 first;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(f.board.FindRandomPosition(BoardFixture::Centre(20, 20), 0.3f, p));
    if (i == 0) first = p;
    Vector2Int t = f.board.PositionToTile(p);
    // A range of 0.3 m is 2 tiles, and the square runs from 18 up to but not including 22, so
    // there are 4 by 4 = 16 candidates. With 200 draws from a fixed seed, each of them is expected
    // to turn up.
    EXPECT_TRUE(t.x >= 18 && t.x <= 21 && t.y >= 18 && t.y <= 21);
    picked.emplace(t.x, t.y);
  }
  EXPECT_EQ(picked.size(), 16u);
  // Reseeding restarts the sequence, so the same request must repeat the very first pick.
  f.board.SetRandomSeed(42);
  f.board.FindRandomPosition(BoardFixture::Centre(20, 20), 0.3f, p);
  EXPECT_EQ(p, first);
  // The range is finite but far too many tiles to count in an integer, so it is rejected before
  // any conversion.
  EXPECT_THROW(f.board.SamplePosition(BoardFixture::Centre(20, 20), 1e30f, p), std::invalid_argument);
  EXPECT_THROW(f.board.IsWalkable(std::numeric_limits<float>::quiet_NaN(), 0, elevation), std::invalid_argument);
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard

/*
 * Exercises the mission manager in a simulated application whose frames advance when a test calls
 * Step. Each test builds a fixture from item types and priorities, moves the mission on through
 * Place or by setting TargetReached by hand, and then compares item states, the holders under the
 * manager and the gathered log lines. No collision takes part, so HandleMissionCompleted is called
 * directly where a car would have reached a flag.
 */
#include "cargame/missions/player_mission_manager.h"

#include <gtest/gtest.h>

#include "cargame/core/game_manager.h"
#include "cargame/core/logger.h"
#include "cargame/missions/placed_object_item.h"
#include "cargame/reticle/ar_placement_reticle.h"
#include "engine/ui/ui_test_fixture.h"

using namespace engine;

namespace {

// A manager with one mission of the given items (each with a plain template) and no camera, so
// reticles never place by themselves: Place() puts the waiting item down as a touch would.
struct MissionFixture : engine::testing::UIFixture {
  std::vector<std::string> lines;
  Subscription sub;
  PlayerMissionManager* manager = nullptr;
  // Shared with the manager, so the tests read and change the very items it runs.
  std::shared_ptr<PlayerMission> mission = std::make_shared<PlayerMission>();
  int completions = 0;

  explicit MissionFixture(std::vector<std::pair<ItemType, int>> items) {
    // Subscribed before the objects are made, so the lines written while the mission starts are
    // caught too.
    sub = app.log().logMessageReceived().Subscribe(
        [this](const std::string& m, const std::string&, LogType) { lines.push_back(m); });
    app.CreateObject("GameManager")->AddComponent<GameManager>();
    GameObject* t = app.activeScene()->CreateTemplate("Thing");
    for (auto [type, priority] : items)
      mission->PlayerItems.push_back(PlayerItem{.ItemType = type, .Priority = priority, .Template = Ref<GameObject>(t)});
    GameObject* o = app.CreateObject("PlayerMissionManager");
    // Kept inactive until the mission and the listener are set, because Awake starts the mission
    // at once and would find an empty list.
    o->SetActive(false);
    manager = o->AddComponent<PlayerMissionManager>();
    manager->playerMissions.push_back(mission);
    manager->OnMissionCompleted.AddListener([this] { ++completions; });
    o->SetActive(true);
    // Starting makes no reticle by itself; the Update of this frame creates the first one.
    Step();
  }
  // Finished holders stay under the manager, so they are skipped by their objectPlaced flag. Null
  // means that nothing waits.
  ARPlacementReticle* Waiting() {
    for (const auto& child : manager->gameObject().children())
      if (auto* r = child->GetComponent<ARPlacementReticle>(); r && !r->objectPlaced) return r;
    return nullptr;
  }
  // Places the waiting item with a touch that begins this frame, then runs a frame.
  PlayerItem* Place() {
    // Fetched once and kept: after the last step the next item's reticle may be the waiting one,
    // but the item just placed has to be returned.
    ARPlacementReticle* r = Waiting();
    if (r == nullptr) return nullptr;
    app.input().QueueTouchDown(0, {540, 960});
    // Makes the queued touch current in its Began phase. PlaceObject ignores later phases, so it
    // has to be called before another step.
    Step();
    r->PlaceObject({0, 0, 2});
    app.input().QueueTouchUp(0, {540, 960});
    // Besides ending the touch, this frame lets the manager give the next item its reticle.
    Step();
    return r->placedObject->PlayerItem;
  }
  // Counts finished holders as well as the waiting one.
  size_t Reticles() const { return manager->gameObject().children().size(); }
  bool Logged(const std::string& text) const { return std::find(lines.begin(), lines.end(), text) != lines.end(); }
};

}  // namespace

TEST(PlayerMissionManager, StartingLogsTheFlagsAndCreatesTheFirstReticle) {
  MissionFixture f({{ItemType::Car, 0}, {ItemType::Flag, 1}, {ItemType::Flag, 2}});
  EXPECT_TRUE(f.Logged("Mission Activated..."));
  EXPECT_TRUE(f.Logged("Mission Targets required 2"));
  EXPECT_TRUE(f.Logged("ItemType: Car created"));
  EXPECT_EQ(f.manager->MissionTargetCount(), 2);
  ASSERT_EQ(f.Reticles(), 1u);
  EXPECT_EQ(f.manager->gameObject().children()[0]->name, "Car");
  EXPECT_EQ(f.mission->PlayerItems[0].PlacementState, PlacementState::ReticleCreated);
  f.Step(5);
  EXPECT_EQ(f.Reticles(), 1u) << "one reticle waits at a time";
}

TEST(PlayerMissionManager, LowerPrioritiesComeFirstAndEqualOnesInArrayOrder) {
  // The expected order is index 1, 2, 0: the two items of priority 1 keep their list order and
  // priority 5 comes last.
  MissionFixture f({{ItemType::Flag, 5}, {ItemType::Flag, 1}, {ItemType::Flag, 1}});
  std::vector<PlayerItem*> order;
  for (int i = 0; i < 3; ++i) order.push_back(f.Place());
  auto& items = f.mission->PlayerItems;
  EXPECT_EQ(order, (std::vector<PlayerItem*>{&items[1], &items[2], &items[0]}));
  EXPECT_TRUE(f.Logged("ItemType: Flag placed"));
  // Three placed items leave three holders, so a count above 3 would mean a surplus reticle.
  f.Step(3);
  EXPECT_EQ(f.Reticles(), 3u) << "every item placed: no further reticle";
  EXPECT_EQ(f.Waiting(), nullptr);
}

TEST(PlayerMissionManager, CarWasPlacedOnceTheCarsListenerHasRun) {
  MissionFixture f({{ItemType::Car, 0}, {ItemType::Flag, 1}});
  EXPECT_FALSE(f.manager->CarWasPlaced());
  ARPlacementReticle* reticle = f.Waiting();
  bool seenInListener = false;
  reticle->OnObjectPlaced.AddListener([&] { seenInListener = f.manager->CarWasPlaced(); });
  f.Place();
  EXPECT_TRUE(seenInListener) << "the manager's listener, added first, ran before";
  EXPECT_TRUE(f.manager->CarWasPlaced());
  GameObject* copy = reticle->placedObject->Placement.get();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().parent(), &reticle->transform());
  // Child 0 is the reticle visual that Awake made.
  EXPECT_EQ(reticle->transform().GetChild(1), &copy->transform()) << "the copy is the holder's second child";
  // Compares addresses: the copy has to point at the mission's own item, so that a change made
  // through it reaches the mission.
  EXPECT_EQ(copy->GetComponent<PlacedObjectItem>()->PlayerItem, &f.mission->PlayerItems[0]);
}

TEST(PlayerMissionManager, CompletionWaitsForEveryFlagIncludingUnplacedOnes) {
  MissionFixture f({{ItemType::Car, 0}, {ItemType::Flag, 1}, {ItemType::Flag, 2}});
  f.Place();
  f.Place();  // the first flag stands; the second waits for placement
  f.mission->PlayerItems[1].TargetReached = true;
  f.manager->HandleMissionCompleted();
  EXPECT_TRUE(f.Logged("Mission Targets remaining 1"));
  EXPECT_EQ(f.completions, 0);
  // A call that finds flags remaining leaves the mission state as it was.
  EXPECT_EQ(f.mission->PlayerMissionState, PlayerMissionState::NoSet);
  f.Place();
  f.mission->PlayerItems[2].TargetReached = true;
  f.manager->HandleMissionCompleted();
  EXPECT_TRUE(f.Logged("Mission Targets remaining 0"));
  EXPECT_EQ(f.completions, 1);
  EXPECT_EQ(f.mission->PlayerMissionState, PlayerMissionState::Completed);
}

TEST(PlayerMissionManager, MissionsWithoutFlagsOrItems) {
  // With no flags the number of unreached ones is 0 from the outset, so a single call completes
  // the mission.
  MissionFixture cars({{ItemType::Car, 0}});
  cars.Place();
  cars.manager->HandleMissionCompleted();  // nothing calls it without flags; even so:
  EXPECT_EQ(cars.mission->PlayerMissionState, PlayerMissionState::Completed) << "no flag left unreached";

  // An empty item list still starts as a mission: it logs its target count and a warning, then
  // finds no item to give a reticle.
  MissionFixture empty({});
  EXPECT_EQ(empty.Reticles(), 0u);
  EXPECT_TRUE(empty.Logged("Mission Targets required 0"));
  EXPECT_TRUE(empty.Logged("Mission 0 has no items: nothing to place, and it never completes"));
  empty.Step(3);
  EXPECT_EQ(empty.Reticles(), 0u);
}

TEST(PlayerMissionManager, RestartingRemovesEverythingAndStartsFromTheLowestPriority) {
  MissionFixture f({{ItemType::Car, 0}, {ItemType::Flag, 1}});
  f.Place();
  f.Place();
  f.mission->PlayerItems[1].TargetReached = true;
  f.manager->HandleMissionCompleted();
  ASSERT_EQ(f.mission->PlayerMissionState, PlayerMissionState::Completed);
  // The mission still holds Completed and the reached flag from the first run; this call has to
  // reset both.
  f.manager->StartMission();
  // The new car reticle comes from this frame's Update, not from StartMission, so the count below
  // needs the step.
  f.Step();
  ASSERT_EQ(f.Reticles(), 1u) << "the old holders and copies are gone, a new car reticle waits";
  EXPECT_EQ(f.manager->gameObject().children()[0]->name, "Car");
  EXPECT_EQ(f.mission->PlayerMissionState, PlayerMissionState::NoSet);
  EXPECT_FALSE(f.mission->PlayerItems[1].TargetReached);
  // The flag waits without a reticle, because the car with priority 0 goes first.
  EXPECT_EQ(f.mission->PlayerItems[1].PlacementState, PlacementState::NoSet);
  EXPECT_FALSE(f.manager->CarWasPlaced());
}

TEST(PlayerMissionManager, ABadMissionNumberOrNoMissionsRunNothing) {
  MissionFixture f({{ItemType::Car, 0}});
  // One mission is set, so index 0 is the last valid number and 3 is past the end.
  f.manager->currentMissionNum = 3;
  f.manager->StartMission();
  f.Step();
  EXPECT_EQ(f.manager->currentMission(), nullptr);
  EXPECT_TRUE(f.Logged("Mission 3 does not exist; 1 missions are set"));
  // The car holder of the first start is removed even though the second start fails.
  EXPECT_EQ(f.Reticles(), 0u);
  EXPECT_EQ(f.manager->MissionTargetCount(), 0);
  // An empty list returns before the number is tested, so the 3 still set here plays no part.
  f.manager->playerMissions.clear();
  f.manager->StartMission();
  f.Step();
  EXPECT_EQ(f.manager->currentMission(), nullptr);
}

// The car game scene end to end on the default room: placing through the reticle, driving with
// keys, reaching flags, and the mission's completion; the log on request and a layout that keeps
// the view of the car and the flags clear.
#include <gtest/gtest.h>

#include "cargame/car_game_layout.h"
#include "cargame/reticle/ar_placement_reticle.h"
#include "cargame/tests/car_game_fixture.h"

using namespace engine;

TEST(CarGameScene, TheCarIsPlacedOnTheFloorUnderTheViewCentre) {
  CarGameFixture f;  // the camera stands at x = 0, right over the seam of two mesh blocks
  f.Tap();
  ASSERT_TRUE(f.Logged("ItemType: Car placed"));
  auto* car = f.app.FindObjectOfType<CarController>();
  ASSERT_NE(car, nullptr);
  f.Frames(60);
  EXPECT_NEAR(car->transform().position().y, -1.4f, 0.02f) << "resting on the floor 1.4 m below the session origin";
  EXPECT_TRUE(f.Logged("ItemType: Flag created"));
}

TEST(CarGameScene, AFullMissionDrivenWithTheArrowKeys) {
  CarGameFixture f;
  f.PlaceCarAndFlags(3);
  ASSERT_EQ(f.Count("ItemType: Flag placed"), 3u);
  f.Look({0, 1.6f, -2.8f}, {0, 0, -1.0f});
  f.Hold(KeyCode::UpArrow, 2.2f);
  EXPECT_TRUE(f.Logged("Mission Targets remaining 2"));
  EXPECT_TRUE(f.Logged("OnAccelerate...True"));
  EXPECT_TRUE(f.Logged("OnAccelerate...False"));
  EXPECT_NEAR(f.car()->transform().position().y, -1.4f, 0.02f) << "on the floor's mesh";
  f.Frames(30);
  f.Hold(KeyCode::DownArrow, 3.2f);
  EXPECT_TRUE(f.Logged("Mission Targets remaining 1"));
  f.Frames(60);
  f.app.input().QueueKey(KeyCode::UpArrow, true);
  f.Hold(KeyCode::LeftArrow, 2.0f);
  f.Frames(120);
  f.app.input().QueueKey(KeyCode::UpArrow, false);
  f.Frames(1);
  EXPECT_TRUE(f.Logged("Mission Targets remaining 0"));
  EXPECT_TRUE(f.Logged("Mission completed: every flag reached"));
  EXPECT_EQ(f.manager()->currentMission()->PlayerMissionState, PlayerMissionState::Completed);
  EXPECT_EQ(f.app.Find("MissionStatus")->GetComponent<Text>()->text, "Mission complete! Tap Restart to play again.");
  EXPECT_NEAR(f.car()->transform().position().y, -1.4f, 0.02f);
}

TEST(CarGameScene, TheLogShowsOnlyOnRequestAndKeepsCollecting) {
  CarGameFixture f;
  auto* text = f.app.Find("LoggerText")->GetComponent<Text>();
  auto* label = f.app.Find("LogButton Text")->GetComponent<Text>();
  EXPECT_FALSE(text->enabled()) << "the per-frame lines never cover the view unasked";
  EXPECT_FALSE(f.app.Find("Logger")->GetComponent<Image>()->enabled());
  EXPECT_EQ(label->text, "Show log");
  EXPECT_NE(text->text.find("CarController is null..."), std::string::npos) << "hidden, it still collects";

  const CarGameLayout layout(1080, 1920);
  const Vector2 button = layout.logButton.center();
  f.Tap(button);
  EXPECT_TRUE(text->enabled());
  EXPECT_TRUE(f.app.Find("Logger")->GetComponent<Image>()->enabled());
  EXPECT_EQ(label->text, "Hide log");
  EXPECT_NE(text->text.find("<color=\"white\">"), std::string::npos) << "the start-up line of an enabled log";
  EXPECT_FALSE(f.Logged("ItemType: Car placed")) << "the button is UI: it places nothing";
  f.Tap(button);
  EXPECT_FALSE(text->enabled());
  EXPECT_EQ(label->text, "Show log");
}

TEST(CarGameScene, NothingOnScreenCoversTheCarAndTheFlagsWhileDriving) {
  CarGameFixture f;
  f.PlaceCarAndFlags(3);
  f.Tap(CarGameLayout(1080, 1920).logButton.center());  // with the log shown as well
  f.Look({-0.4f, 2.3f, -2.9f}, {-0.4f, 0, -1.0f});  // high enough to see the whole course
  const CarGameLayout layout(1080, 1920);
  // Every element drawn on screen, but for the reticles' distance read-outs, keeps out of the
  // middle of the view...
  for (UIElement* element : f.app.FindObjectsOfType<UIElement>()) {
    if (!element->isActiveAndEnabled() || element->gameObject().name.rfind("Reticle", 0) == 0) continue;
    EXPECT_FALSE(element->screenRect().Overlaps(layout.clearView)) << element->gameObject().name;
  }
  // ...where the car and every flag stand.
  Camera* camera = Camera::main(f.app);
  std::vector<Transform*> items{&f.car()->transform()};
  for (const auto& holder : f.manager()->gameObject().children())
    if (holder->name == "Flag") items.push_back(holder->transform().GetChild(1));
  ASSERT_EQ(items.size(), 4u);
  for (Transform* item : items) {
    Vector3 screen = camera->WorldToScreenPoint(item->position());
    Vector2 topLeft(screen.x, 1920 - screen.y);
    EXPECT_TRUE(layout.clearView.Contains(topLeft)) << item->gameObject().name << " at " << topLeft.x << ", " << topLeft.y;
  }
}

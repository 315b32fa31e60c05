/*
 * Tests the input chain from queued keys, gamepad buttons and fingers up to listener calls and
 * component flags. The first test compares the embedded definition with a hand-written table; the
 * others queue input and then step frames, and check what the listeners or components saw. The
 * PlayerControls tests run on a bare Application, while the component tests use the UI fixture,
 * which also supplies the finger.
 */
#include "cargame/input/player_controls.h"

#include <gtest/gtest.h>

#include <set>

#include "cargame/input/on_screen_control.h"
#include "cargame/input/player_input_controller.h"
#include "engine/ui/ui_test_fixture.h"
#include "engine/ui/widgets.h"

using namespace engine;
using Fennel::Controllers::PlayerControls;

namespace {

// Records one letter per action with + for pressed and - for released, so pressing and releasing
// Accelerate reads A+, A-; T stands for TurnRight because R is Reverse.
struct Recorder : PlayerControls::IPlayerActions {
  std::vector<std::string> calls;
  // Repeated notifications of one state (started, then performed) count once.
  void Note(const char* name, const InputActionCallbackContext& c) {
    std::string call = std::string(name) + (c.ReadValueAsButton() ? "+" : "-");
    // Just neighbours are compared: A+, A+, A- becomes A+, A-, while a later second press is
    // recorded again.
    if (calls.empty() || calls.back() != call) calls.push_back(call);
  }
  void OnAccelerate(const InputActionCallbackContext& c) override { Note("A", c); }
  void OnReverse(const InputActionCallbackContext& c) override { Note("R", c); }
  void OnTurnLeft(const InputActionCallbackContext& c) override { Note("L", c); }
  void OnTurnRight(const InputActionCallbackContext& c) override { Note("T", c); }
};

}  // namespace

TEST(PlayerControls, TheEmbeddedDefinitionHoldsTheMapActionsBindingsAndSchemes) {
  Application app;
  PlayerControls controls(app);
  EXPECT_EQ(controls.asset->name(), "PlayerControls");
  ASSERT_EQ(controls.asset->actionMaps().size(), 1u);
  InputActionMap* map = controls.Player().Get();
  EXPECT_EQ(map->name(), "Player");
  std::vector<std::string> names;
  for (InputAction* a : controls.actions()) {
    names.push_back(a->name());
    EXPECT_EQ(a->type(), InputActionType::PassThrough);
    EXPECT_EQ(a->expectedControlType(), "Button");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Accelerate", "Reverse", "TurnLeft", "TurnRight"}));
  struct Expected {
    const char* path;
    const char* interactions;
    const char* groups;
    const char* action;
  };
  const Expected bindings[] = {
      {"<Keyboard>/upArrow", "", "Keyboard&Mouse", "Accelerate"},
      {"<Gamepad>/buttonEast", "Press(behavior=2)", "", "Accelerate"},
      {"<Keyboard>/leftArrow", "", "Keyboard&Mouse", "TurnLeft"},
      {"<Keyboard>/rightArrow", "", "Keyboard&Mouse", "TurnRight"},
      {"<Keyboard>/downArrow", "", "Keyboard&Mouse", "Reverse"},
      {"<Gamepad>/buttonWest", "", "", "Reverse"},
  };
  // Bindings are compared by position, so the table must follow the order in the definition. The
  // sizes are asserted equal first because the loop below indexes both.
  auto all = controls.bindings();
  ASSERT_EQ(all.size(), std::size(bindings));
  // A set drops duplicates, so two equal identifiers would leave it short of the expected 1 + 4 +
  // 6 = 11.
  std::set<std::string> ids = {map->id()};
  for (InputAction* a : controls.actions()) ids.insert(a->id());
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].path, bindings[i].path);
    EXPECT_EQ(all[i].interactions, bindings[i].interactions);
    EXPECT_EQ(all[i].groups, bindings[i].groups);
    EXPECT_EQ(all[i].action, bindings[i].action);
    EXPECT_FALSE(all[i].isComposite || all[i].isPartOfComposite);
    ids.insert(all[i].id);
  }
  EXPECT_EQ(ids.size(), 1u + 4u + 6u) << "every map, action and binding has its own identifier";
  EXPECT_FALSE(controls.bindingMask().has_value());

  struct Scheme {
    const InputControlScheme& scheme;
    const char* name;
    std::vector<std::string> devices;
  };
  const Scheme schemes[] = {{controls.KeyboardMouseScheme(), "Keyboard&Mouse", {"<Keyboard>", "<Mouse>"}},
                            {controls.GamepadScheme(), "Gamepad", {"<Gamepad>"}},
                            {controls.TouchScheme(), "Touch", {"<Touchscreen>"}},
                            {controls.JoystickScheme(), "Joystick", {"<Joystick>"}},
                            {controls.XRScheme(), "XR", {"<XRController>"}}};
  EXPECT_EQ(controls.controlSchemes().size(), 5u);
  for (const Scheme& s : schemes) {
    EXPECT_EQ(s.scheme.name, s.name);
    EXPECT_EQ(s.scheme.bindingGroup, s.name);
    std::vector<std::string> devices;
    for (const auto& d : s.scheme.devices) {
      devices.push_back(d.devicePath);
      EXPECT_FALSE(d.isOptional || d.isOR);
    }
    EXPECT_EQ(devices, s.devices);
  }
  // Comparing addresses shows that the accessor returns the asset's own element; Gamepad is the
  // second scheme, index 1.
  EXPECT_EQ(&controls.GamepadScheme(), &controls.controlSchemes()[1]) << "the cached index is reused";
  InputAction* found = nullptr;
  // The mask has just its path filled in; the expected index 5 is the last of the six bindings.
  InputBinding mask;
  mask.path = "<Gamepad>/buttonWest";
  EXPECT_EQ(controls.FindBinding(mask, found), 5);
  EXPECT_EQ(found, controls.Player().Reverse());
  EXPECT_EQ(controls.FindAction("Player/TurnLeft"), controls.Player().TurnLeft());
  EXPECT_TRUE(controls.Contains(controls.Player().TurnRight()));
}

TEST(PlayerControls, ListenersHearEachActionOnceWhateverTheRegistrations) {
  Application app;
  PlayerControls controls(app);
  controls.Enable();
  Recorder a, b;
  auto view = controls.Player();
  view.AddCallbacks(&a);
  view.AddCallbacks(&a);  // a second registration changes nothing
  view.AddCallbacks(nullptr);
  app.input().QueueKey(KeyCode::UpArrow, true);
  app.Frame(1.0f / 60);
  app.input().QueueKey(KeyCode::UpArrow, false);
  app.Frame(1.0f / 60);
  EXPECT_EQ(a.calls, (std::vector<std::string>{"A+", "A-"}));
  view.SetCallbacks(&b);  // replaces a
  // East and West go down together but only East is released, so b hears no R-.
  app.input().QueueButton(GamepadButton::East, true);
  app.input().QueueButton(GamepadButton::West, true);
  app.Frame(1.0f / 60);
  app.input().QueueButton(GamepadButton::East, false);
  app.Frame(1.0f / 60);
  EXPECT_EQ(a.calls.size(), 2u);
  EXPECT_EQ(b.calls, (std::vector<std::string>{"A+", "R+", "A-"})) << "the gamepad's press-and-release binding";
  view.RemoveCallbacks(&b);
  app.input().QueueKey(KeyCode::LeftArrow, true);
  app.Frame(1.0f / 60);
  // Unchanged from A+, R+, A-, as b was removed before the left arrow went down.
  EXPECT_EQ(b.calls.size(), 3u);
  controls.Dispose();
  EXPECT_EQ(controls.asset, nullptr);
}

TEST(PlayerInputController, FlagsFollowTheKeysAndEveryChangeIsLogged) {
  engine::testing::UIFixture f;
  std::vector<std::string> lines;
  // Holding the subscription keeps it alive for the test; it is declared after lines, so it is
  // destroyed before the vector it writes to.
  auto sub = f.app.log().logMessageReceived().Subscribe(
      [&](const std::string& m, const std::string&, LogType) { lines.push_back(m); });
  auto* input = f.app.CreateObject("PlayerInputController")->AddComponent<PlayerInputController>();
  f.Step(3);
  // Two lines for three steps is a lower bound, which leaves room for a step that runs no physics.
  EXPECT_GE(std::count(lines.begin(), lines.end(), "CarController is null..."), 2) << "every physics step";
  f.app.input().QueueKey(KeyCode::RightArrow, true);
  f.Step();
  EXPECT_TRUE(input->turnRight);
  f.app.input().QueueKey(KeyCode::RightArrow, false);
  f.Step();
  EXPECT_FALSE(input->turnRight);
  auto at = std::find(lines.begin(), lines.end(), "OnTurnRight...True");
  ASSERT_NE(at, lines.end());
  // The search starts at the True line, so the False line has to come after it.
  EXPECT_NE(std::find(at, lines.end(), "OnTurnRight...False"), lines.end());
}

TEST(OnScreenControl, AFingerOnTheButtonHoldsItsControlPath) {
  engine::testing::UIFixture f;
  auto* input = f.app.CreateObject("PlayerInputController")->AddComponent<PlayerInputController>();
  GameObject* go = f.app.CreateObject("AccelerateControl");
  // Kept inactive while it is put together, because OnEnable reads controlPath once; activating it
  // at the end builds the control with the path in place.
  go->SetActive(false);
  auto* button = go->AddComponent<Button>();
  // Covers x 800 to 1000 and y 1600 to 1800, so the finger at (900, 1700) lands in the middle and
  // (100, 100) is outside.
  button->rect = {800, 1600, 200, 200};
  auto* control = go->AddComponent<OnScreenControl>();
  control->controlPath = "<Keyboard>/upArrow";
  control->area = Ref<UIElement>(button);
  go->SetActive(true);
  f.Step();
  f.Down({900, 1700});
  f.Step();
  EXPECT_TRUE(control->pressed());
  EXPECT_TRUE(input->accelerate);
  f.Move({100, 100});  // slid off the button
  f.Step();
  // The finger is still down here, so it is leaving the rectangle that releases the control.
  EXPECT_FALSE(input->accelerate);
  f.Up({100, 100});

  auto* bad = f.app.CreateObject("Bad")->AddComponent<OnScreenControl>();
  bad->controlPath = "<Keyboard>/warpDrive";
  // The object is already active, so switching the component off and on runs OnEnable again with
  // the path now set.
  bad->enabled(false);
  bad->enabled(true);  // an unknown path is an error line, and the control stays idle
  f.Step();
  EXPECT_FALSE(bad->pressed());
}

/*
 * Feeds hand-made SDL events to WindowInput and PointerHover, with no window open, and checks what
 * reaches two real Input objects. Events only queue input; an Input shows it after Sample, which
 * stands for one frame, so the number and place of the Sample calls are part of each test.
 * Commands returned by Handle are collected in order in `commands`. Positions go in from the top
 * left, as the window has them, and touches come out from the bottom left.
 */
#include "app/window/window_input.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace torv;
using engine::GamepadButton;
using engine::Input;
using engine::KeyCode;
using engine::Touch;
using engine::TouchPhase;
using engine::Vector2;

namespace {

// Two 100 × 200 devices side by side; events are fed in window coordinates (pixel ratio 1).
class WindowInputTest : public ::testing::Test {
 protected:
  // The screen size is given twice, to each Input and to the layout, and the two must agree for
  // points to map correctly.
  void SetUp() override {
    for (Input& input : inputs) {
      input.screen().width = 100;
      input.screen().height = 200;
    }
    layout.Update({{100, 200}, {100, 200}}, 260, 260, 20);
  }
  void Send(const SDL_Event& e) {
    if (WindowCommand c = router.Handle(e, layout, devices); c != WindowCommand::None) commands.push_back(c);
  }
  // Motion and button data are different members of the SDL_Event union, so each type fills its
  // own. Zeroing the event leaves `which` at 0, an ordinary mouse.
  void Mouse(Uint32 type, Vector2 p, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = static_cast<Sint32>(p.x);
      e.motion.y = static_cast<Sint32>(p.y);
    } else {
      e.button.button = button;
      e.button.x = static_cast<Sint32>(p.x);
      e.button.y = static_cast<Sint32>(p.y);
    }
    Send(e);
  }
  // The zeroed event has repeat 0, so each call counts as a fresh press and passes HandleKey's
  // repeat filter.
  void Key(SDL_Keycode sym, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    Send(e);
  }
  void Pad(int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(button);
    Send(e);
  }
  // Window point of a device's logical point (top-left origin).
  Vector2 At(int device, Vector2 logical) {
    // Works for points off the screen too, which lets a test drag past a phone's edge.
    const engine::Rect& r = layout.viewport(device);
    return r.position() + logical * layout.scale();
  }
  // Advances the device by one frame, so two calls in a row look at two different frames.
  std::vector<Touch> Sample(int device) {
    inputs[device].Sample();
    return inputs[device].touches();
  }

  Input inputs[2];
  Input* devices[2] = {&inputs[0], &inputs[1]};
  DeviceLayout layout;
  WindowInput router;
  std::vector<WindowCommand> commands;
};

}  // namespace

TEST_F(WindowInputTest, MouseIsTouchZeroOnTheDeviceUnderItAndFocusesIt) {
  Mouse(SDL_MOUSEBUTTONDOWN, At(1, {50, 50}));
  EXPECT_EQ(router.focused(), 1);
  auto touches = Sample(1);
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_EQ(touches[0].fingerId, 0);
  EXPECT_EQ(touches[0].phase, TouchPhase::Began);
  // Mouse cuts window points to whole numbers, hence the tolerance of a pixel. The y value is 200
  // - 50 = 150.
  EXPECT_NEAR(touches[0].position.x, 50.0f, 1.0f);
  EXPECT_NEAR(touches[0].position.y, 150.0f, 1.0f);  // the engine reports bottom-left origin
  EXPECT_TRUE(Sample(0).empty());
  // Dragging past the device's edge keeps feeding it, clamped to its screen.
  Mouse(SDL_MOUSEMOTION, At(1, {500, 50}));
  touches = Sample(1);
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_EQ(touches[0].phase, TouchPhase::Moved);
  // x = 500 is clamped to the last column, 99. The clamp hides the rounding, so the tolerance can
  // be tight.
  EXPECT_NEAR(touches[0].position.x, 99.0f, 0.01f);
  Mouse(SDL_MOUSEBUTTONUP, At(1, {500, 50}));
  EXPECT_EQ(Sample(1)[0].phase, TouchPhase::Ended);
  // An ended touch is reported for one frame and then disappears.
  EXPECT_TRUE(Sample(1).empty());
}

// The first click takes finger 1, which is pinned when the button goes up under Ctrl. The second
// finds 1 in use, takes 2, and is pinned where its drag ended.
TEST_F(WindowInputTest, CtrlClicksAddFingersThatStayUntilCtrlIsReleased) {
  Key(SDLK_LCTRL, true);
  Mouse(SDL_MOUSEBUTTONDOWN, At(0, {20, 20}));
  Mouse(SDL_MOUSEBUTTONUP, At(0, {20, 20}));
  Mouse(SDL_MOUSEBUTTONDOWN, At(0, {80, 20}));
  Mouse(SDL_MOUSEMOTION, At(0, {70, 30}));
  Mouse(SDL_MOUSEBUTTONUP, At(0, {70, 30}));
  auto touches = Sample(0);
  ASSERT_EQ(touches.size(), 2u);
  std::vector<int> ids = {touches[0].fingerId, touches[1].fingerId};
  // Sorted so the check does not depend on the order in which Input lists its touches.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{1, 2}));
  EXPECT_EQ(Sample(0).size(), 2u);  // still held
  Key(SDLK_LCTRL, false);
  touches = Sample(0);
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(touches[0].phase, TouchPhase::Ended);
  EXPECT_TRUE(Sample(0).empty());
}

// The held fingers, for the window's markers: the pinned ones and the mouse's while its button is held.
TEST_F(WindowInputTest, HeldFingersAreThePinnedOnesAndTheOneUnderTheMouse) {
  auto held = [&] {
    std::vector<std::pair<int, int>> out;  // (device, finger)
    router.HeldFingers([&](const HeldFinger& f) { out.emplace_back(f.device, f.id); });
    std::sort(out.begin(), out.end());
    return out;
  };
  Key(SDLK_LCTRL, true);
  Mouse(SDL_MOUSEBUTTONDOWN, At(1, {20, 20}));
  Mouse(SDL_MOUSEBUTTONUP, At(1, {20, 20}));
  Mouse(SDL_MOUSEBUTTONDOWN, At(1, {60, 40}));
  Mouse(SDL_MOUSEMOTION, At(1, {70, 30}));
  // Finger 1 is pinned and finger 2 is still under the mouse, so they come from two different
  // records.
  EXPECT_EQ(held(), (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}}));
  HeldFinger moving{-1, -1, {}};
  router.HeldFingers([&](const HeldFinger& f) {
    if (f.id == 2) moving = f;
  });
  EXPECT_NEAR(moving.position.x, 70.0f, 1.0f) << "where its phone feels it";
  // Ctrl goes up before the button here: finger 1 lifts at once, and finger 2 when the button goes
  // up, since PointerUp no longer sees Ctrl.
  Key(SDLK_LCTRL, false);
  Mouse(SDL_MOUSEBUTTONUP, At(1, {70, 30}));
  EXPECT_TRUE(held().empty());
}

// The mouse hovers over a phone only while no button is held and it is in the window; mouse
// events made from touches never hover.
TEST_F(WindowInputTest, TheMouseHoversOnlyWithNoButtonHeld) {
  PointerHover hover;
  // `state` is the button mask a motion event carries and `which` the mouse it comes from;
  // SDL_TOUCH_MOUSEID marks one made from a touch.
  auto track = [&](Uint32 type, Vector2 p, Uint32 state = 0, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion = {type, 0, 0, which, state, static_cast<Sint32>(p.x), static_cast<Sint32>(p.y), 0, 0};
    } else {
      e.button.type = type;
      e.button.which = which;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = static_cast<Sint32>(p.x);
      e.button.y = static_cast<Sint32>(p.y);
    }
    hover.Track(e, 1.0f);
  };
  EXPECT_FALSE(hover.Hit(layout)) << "no pointer seen yet";
  track(SDL_MOUSEMOTION, At(1, {30, 40}));
  auto hit = hover.Hit(layout);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->device, 1);
  // A hit keeps the top-left origin, so y stays 40 and is not flipped as a touch's would be.
  EXPECT_NEAR(hit->point.y, 40.0f, 1.0f);
  track(SDL_MOUSEBUTTONDOWN, At(1, {30, 40}));
  EXPECT_FALSE(hover.Hit(layout)) << "a button is held";
  track(SDL_MOUSEBUTTONUP, At(1, {30, 40}));
  EXPECT_TRUE(hover.Hit(layout)) << "hovering again after the click";
  // No button press is sent before this: the mask in the motion event is enough to end hovering.
  track(SDL_MOUSEMOTION, At(0, {10, 10}), SDL_BUTTON_RMASK);
  EXPECT_FALSE(hover.Hit(layout)) << "looking around with the right button";
  track(SDL_MOUSEMOTION, {2, 2});
  EXPECT_FALSE(hover.Hit(layout)) << "between the phones";
  track(SDL_MOUSEMOTION, At(0, {10, 10}), 0, SDL_TOUCH_MOUSEID);
  EXPECT_FALSE(hover.Hit(layout)) << "a touch screen has no hover";
  // Brings the hover back after the touch event, so that the leave event is what ends it.
  track(SDL_MOUSEMOTION, At(0, {10, 10}));
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  hover.Track(leave, 1.0f);
  EXPECT_FALSE(hover.Hit(layout)) << "the mouse left the window";
}

TEST_F(WindowInputTest, FiveFingerKeyHoldsFiveTouchesOnTheFocusedDevice) {
  router.focused(1);
  Key(SDLK_F5, true);
  EXPECT_EQ(Sample(1).size(), 5u);
  // The second sample shows that the fingers stay down with no new events.
  EXPECT_EQ(Sample(1).size(), 5u);
  EXPECT_TRUE(Sample(0).empty());
  Key(SDLK_F5, false);
  auto touches = Sample(1);
  ASSERT_EQ(touches.size(), 5u);
  EXPECT_TRUE(std::all_of(touches.begin(), touches.end(), [](const Touch& t) { return t.phase == TouchPhase::Ended; }));
  // The window handles F5 itself, so the phone gets the touches but not the key.
  EXPECT_FALSE(inputs[1].GetKeyDown(KeyCode::F5));
}

TEST_F(WindowInputTest, KeysAndButtonsGoToTheFocusedDeviceAndTabMovesFocus) {
  Key(SDLK_b, true);
  inputs[0].Sample();
  EXPECT_TRUE(inputs[0].GetKeyDown(KeyCode::B));
  Key(SDLK_TAB, true);
  EXPECT_EQ(router.focused(), 1);
  // The focus is on phone 1 by now, but _heldKeys recorded B on phone 0, so phone 0 gets the
  // release.
  Key(SDLK_b, false);  // goes up where it went down
  Pad(SDL_CONTROLLER_BUTTON_B, true);
  Pad(SDL_CONTROLLER_BUTTON_X, true);
  inputs[0].Sample();
  inputs[1].Sample();
  EXPECT_FALSE(inputs[0].GetKey(KeyCode::B));
  EXPECT_FALSE(inputs[1].GetKeyDown(KeyCode::Tab));
  // Buttons are named by their place on the pad: SDL's B arrives as East and its X as West.
  EXPECT_TRUE(inputs[1].GetButtonDown(GamepadButton::East));
  EXPECT_TRUE(inputs[1].GetButton(GamepadButton::West));
  EXPECT_FALSE(inputs[0].GetButton(GamepadButton::East));
  Key(SDLK_LSHIFT, true);
  Key(SDLK_TAB, true);
  // The step back is (1 + 1) % 2 = 0.
  EXPECT_EQ(router.focused(), 0);
}

TEST_F(WindowInputTest, WindowKeysBecomeCommandsAndFocusLossReleasesEverything) {
  Key(SDLK_F1, true);
  Key(SDLK_F12, true);
  EXPECT_EQ(commands, (std::vector<WindowCommand>{WindowCommand::ToggleHelp, WindowCommand::Screenshot}));
  inputs[0].Sample();
  // Shortcuts return before the key is queued, so the phone sees no key at all.
  EXPECT_FALSE(inputs[0].anyKeyDown());

  Key(SDLK_w, true);
  Mouse(SDL_MOUSEBUTTONDOWN, At(0, {10, 10}));
  // This frame takes in the presses, so the next one shows only what losing the focus did to them.
  inputs[0].Sample();
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Send(lost);
  auto touches = Sample(0);
  ASSERT_EQ(touches.size(), 1u);
  // Canceled, not Ended, tells the phone that the user did not lift the finger.
  EXPECT_EQ(touches[0].phase, TouchPhase::Canceled);
  EXPECT_FALSE(inputs[0].GetKey(KeyCode::W));
}

TEST_F(WindowInputTest, ShortcutsForHelpOverlayScreenshotsAndQuitting) {
  Key(SDLK_F3, true);
  Key(SDLK_LSHIFT, true);
  Key(SDLK_F12, true);
  Key(SDLK_LSHIFT, false);
  Key(SDLK_ESCAPE, true);
  Key(SDLK_q, true);  // q alone is a key for the phone
  Key(SDLK_LCTRL, true);
  Key(SDLK_q, true);
  // Eight key events give four commands: F3, Shift+F12, Escape and Ctrl+Q. The modifiers and the
  // plain Q add none.
  EXPECT_EQ(commands, (std::vector<WindowCommand>{WindowCommand::ToggleDebugOverlay, WindowCommand::ScreenshotFocused,
                                                  WindowCommand::Quit, WindowCommand::Quit}));
}

/*
 * Checks how path text becomes a control and how bad text is refused. One table gives paths with
 * the kind and the key or button they must resolve to, a second gives bad paths with a fragment of
 * the error expected, and the last test covers the bracketed layout names on their own. The tests
 * use only the parsing functions, so they need no Input or Application.
 */
#include "engine/input/control_path.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(ControlPath, KnownPathsResolveToTheirControls) {
  struct Case {
    const char* path;
    ControlPath::Kind kind;
    KeyCode key;
    GamepadButton button;
  };
  // The key and button columns are compared only for the kind that uses them. Elsewhere they hold
  // None and South, the defaults of ControlPath, as filler.
  const Case cases[] = {
      {"<Keyboard>/upArrow", ControlPath::Kind::Key, KeyCode::UpArrow, GamepadButton::South},
      {"<Keyboard>/space", ControlPath::Kind::Key, KeyCode::Space, GamepadButton::South},
      {"<Keyboard>/a", ControlPath::Kind::Key, KeyCode::A, GamepadButton::South},
      {"<Gamepad>/buttonEast", ControlPath::Kind::GamepadButton, KeyCode::None, GamepadButton::East},
      {"<Gamepad>/buttonWest", ControlPath::Kind::GamepadButton, KeyCode::None, GamepadButton::West},
      {"<Gamepad>/dpad/left", ControlPath::Kind::GamepadButton, KeyCode::None, GamepadButton::DpadLeft},
      {"<Mouse>/leftButton", ControlPath::Kind::MouseLeftButton, KeyCode::None, GamepadButton::South},
      {"<Touchscreen>/primaryTouch/press", ControlPath::Kind::TouchPress, KeyCode::None, GamepadButton::South},
  };
  for (const Case& c : cases) {
    ControlPath p = ParseControlPath(c.path);
    EXPECT_EQ(p.kind, c.kind) << c.path;
    if (c.kind == ControlPath::Kind::Key) {
      EXPECT_EQ(p.key, c.key) << c.path;
    }
    if (c.kind == ControlPath::Kind::GamepadButton) {
      EXPECT_EQ(p.button, c.button) << c.path;
    }
  }
}

TEST(ControlPath, UnknownPathsAreErrorsNamingThem) {
  const char* cases[][2] = {
      {"<Keyboard>/upArow", "no such control on the Keyboard"},
      {"<Gamepad>/buttonNortheast", "no such control on the Gamepad"},
      {"<Keybord>/a", "no device layout \"Keybord\""},
      {"<Joystick>/trigger", "no such control on the Joystick"},
      {"Keyboard/a", "expected <Layout>/control"},
      {"<Keyboard>", "no such control"},
      {"<Keyboard>/", "no such control"},
  };
  for (const auto& c : cases) {
    // A path that parses without throwing reaches ADD_FAILURE, which records the failure and lets
    // the loop go on to the next row.
    try {
      ParseControlPath(c[0]);
      ADD_FAILURE() << c[0];
    } catch (const std::invalid_argument& e) {
      std::string message = e.what();
      // The path is looked for together with its quotes, so a message that quotes only part of it
      // fails.
      EXPECT_NE(message.find(std::string("\"") + c[0] + "\""), std::string::npos) << message;
      EXPECT_NE(message.find(c[1]), std::string::npos) << message;
    }
  }
}

TEST(ControlPath, DeviceLayoutsAreTheSchemesDevices) {
  for (const char* name : {"<Keyboard>", "<Mouse>", "<Gamepad>", "<Touchscreen>", "<Joystick>", "<XRController>"})
    EXPECT_TRUE(DeviceLayoutFromName(name).has_value()) << name;
  EXPECT_FALSE(DeviceLayoutFromName("<Pen>").has_value());
  EXPECT_FALSE(DeviceLayoutFromName("<keyboard>").has_value());
}

/*
 * Checks the action layer from end to end: definitions are parsed, input is queued or held
 * virtually, frames are run, and the notifications are compared with an exact ordered list. Most
 * behaviour tests share a fixture that logs each notification as text, so a missing, extra or
 * misplaced one fails the comparison. Nothing reaches the log until a frame samples the queued
 * input and polls the enabled actions, except when disabling cancels an action. The error tests
 * feed broken definitions to the parser and look for a fragment of the exception text.
 */
#include <gtest/gtest.h>

#include "engine/input/input_actions.h"

using namespace engine;

namespace {

// The raw string needs its own delimiter because "Press(behavior=2)" contains a parenthesis
// followed by a quote, which would end a plain raw string early. Tests depend on the order here:
// b2 is binding index 1, and the Gamepad scheme is index 1.
const char* kDefinition = R"json({
  "name": "Controls",
  "maps": [ { "name": "Player", "id": "m1",
    "actions": [
      { "name": "Go", "type": "PassThrough", "id": "a1", "expectedControlType": "Button" },
      { "name": "Fire", "type": "Button", "id": "a2" } ],
    "bindings": [
      { "id": "b1", "path": "<Keyboard>/upArrow", "groups": "Keyboard&Mouse", "action": "Go" },
      { "id": "b2", "path": "<Gamepad>/buttonEast", "interactions": "Press(behavior=2)", "groups": "", "action": "Go" },
      { "id": "b3", "path": "<Keyboard>/space", "groups": "Keyboard&Mouse", "action": "Fire" } ] } ],
  "controlSchemes": [
    { "name": "Keyboard&Mouse", "bindingGroup": "Keyboard&Mouse",
      "devices": [ { "devicePath": "<Keyboard>" }, { "devicePath": "<Mouse>" } ] },
    { "name": "Gamepad", "bindingGroup": "Gamepad", "devices": [ { "devicePath": "<Gamepad>" } ] } ] })json";

// Members are destroyed in reverse order, so the subscriptions go first, then the log they write
// to, then the asset, and the Application last, as the asset must not outlive it. Keep this order
// when adding members.
struct Fixture {
  Application app;
  std::unique_ptr<InputActionAsset> asset;
  std::vector<std::string> events;
  SubscriptionSet subs;
  Fixture() {
    asset = InputActionAsset::FromJson(app, kDefinition);
    for (const char* name : {"Go", "Fire"}) {
      // Asking for a throw turns a misspelt name into an exception here instead of a null pointer
      // dereferenced below.
      InputAction* a = asset->FindAction(std::string("Player/") + name, true);
      // Builds one handler per phase. Each captures the fixture's address, so a Fixture has to
      // stay where it was constructed. The names are string literals, so holding bare pointers to
      // them is fine.
      auto note = [this, name](const char* phase) {
        return [this, name, phase](const InputActionCallbackContext& c) {
          events.push_back(std::string(name) + " " + phase + " " + (c.ReadValueAsButton() ? "True" : "False"));
        };
      };
      subs.Add(a->started.Subscribe(note("started")));
      subs.Add(a->performed.Subscribe(note("performed")));
      subs.Add(a->canceled.Subscribe(note("canceled")));
    }
    // Enabled only after the handlers are attached, so the log covers the actions from their first
    // poll.
    asset->Enable();
  }
  // Queues one change and runs one frame, so two successive calls land in separate samples and a
  // press followed by a release is seen as two changes.
  void Key(KeyCode k, bool down) {
    app.input().QueueKey(k, down);
    app.Frame(1.0f / 60);
  }
  void Button(GamepadButton b, bool down) {
    app.input().QueueButton(b, down);
    app.Frame(1.0f / 60);
  }
};

}  // namespace

// The two bindings of Go behave differently. The arrow key names no interaction, so the
// pass-through action performs on each change, with no started. The gamepad button uses behavior
// 2, so the press gives started and performed in one frame and the release performs again with
// False. Neither path raises canceled.
TEST(InputActions, PassThroughAndPressAndReleaseFollowTheButton) {
  Fixture f;
  f.Key(KeyCode::UpArrow, true);
  f.Key(KeyCode::UpArrow, false);
  f.Button(GamepadButton::East, true);
  f.Button(GamepadButton::East, false);
  EXPECT_EQ(f.events, (std::vector<std::string>{"Go performed True", "Go performed False", "Go started True",
                                                "Go performed True", "Go performed False"}));
}

// A button action without interactions starts and performs in the frame of the press, and its
// release cancels rather than performs.
TEST(InputActions, ButtonActionsStartPerformAndCancel) {
  Fixture f;
  f.Key(KeyCode::Space, true);
  f.Key(KeyCode::Space, false);
  f.Key(KeyCode::Space, true);
  // No frame follows, so the last cancel in the expected list has to come from Disable itself.
  f.asset->Disable();  // disabling while held cancels
  EXPECT_EQ(f.events, (std::vector<std::string>{"Fire started True", "Fire performed True", "Fire canceled False",
                                                "Fire started True", "Fire performed True", "Fire canceled False"}));
}

TEST(InputActions, BindingMaskAndDevicesLimitTheBindings) {
  Fixture f;
  InputBinding mask;
  // Space belongs only to the "Keyboard&Mouse" group, so this mask leaves Fire with nothing to
  // read.
  mask.groups = "Gamepad";
  f.asset->bindingMask = mask;
  f.Key(KeyCode::Space, true);
  EXPECT_TRUE(f.events.empty());
  // Space is still down here. The device filter replaces the mask before another frame runs, so
  // the held key is never polled without a filter.
  f.asset->bindingMask.reset();
  f.asset->devices = std::vector<std::string>{"Gamepad"};
  f.Key(KeyCode::UpArrow, true);
  EXPECT_TRUE(f.events.empty());
}

TEST(InputActions, LookupsAndSchemes) {
  Fixture f;
  EXPECT_EQ(f.asset->FindControlSchemeIndex("Gamepad"), 1);
  EXPECT_EQ(f.asset->FindControlSchemeIndex("XR"), -1);
  EXPECT_EQ(f.asset->controlSchemes()[0].devices.size(), 2u);
  // "a2" is the id and "Fire" the name of one action, so both lookups must return the same
  // pointer.
  EXPECT_EQ(f.asset->FindAction("a2"), f.asset->FindAction("Fire"));
  EXPECT_THROW(f.asset->FindAction("Player/Jump", true), std::invalid_argument);
  InputAction* action = nullptr;
  InputBinding mask;
  mask.path = "<Gamepad>/buttonEast";
  // The mask sets only a path. The result is the position within the map's bindings, here 1 for
  // b2, and the owning action comes back through the second argument.
  EXPECT_EQ(f.asset->FindBinding(mask, action), 1);
  EXPECT_EQ(action, f.asset->FindAction("Go"));
  EXPECT_EQ(f.asset->FindAction("Go")->bindingIndices().size(), 2u);
}

TEST(InputActions, MalformedDefinitionsNameThePath) {
  Application app;
  struct Case {
    const char* text;
    const char* message;
  };
  // Each message is matched as a substring, so the parser may add text around it but must keep the
  // JSON path and reason intact. Another exception type would escape the catch below and fail the
  // test.
  const Case cases[] = {
      {"{", "not valid JSON"},
      {R"({"maps": 1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000})",
       "not valid JSON"},  // a number too large to hold
      {R"({"maps": [ {"actions": []} ]})", "$.maps[0].name: missing"},
      {R"({"maps": [ {"name": "P", "actions": [ {"name": "A", "type": "Wobble"} ]} ]})",
       "$.maps[0].actions[0].type: unknown action type \"Wobble\""},
      {R"json({"maps": [ {"name": "P", "bindings": [ {"path": "<Keyboard>/a", "action": "Nope"} ]} ]})json",
       "$.maps[0].bindings[0].action: no action \"Nope\" in map \"P\""},
      {R"({"maps": 3})", "$.maps: must be a list"},
  };
  for (const auto& c : cases) {
    try {
      InputActionAsset::FromJson(app, c.text);
      ADD_FAILURE() << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Uses a bare Input without an Application, so Sample has to be called by hand before queued
// events become readable. A known but idle control reads 0, while an unknown device or unparsable
// path gives nullopt; callers can tell the two apart.
TEST(InputActions, ControlPaths) {
  Input in;
  in.QueueKey(KeyCode::A, true);
  in.QueueButton(GamepadButton::DpadUp, true);
  in.Sample();
  EXPECT_EQ(ReadControlPath(in, "<Keyboard>/a"), 1.0f);
  EXPECT_EQ(ReadControlPath(in, "<Keyboard>/b"), 0.0f);
  EXPECT_EQ(ReadControlPath(in, "<Gamepad>/dpad/up"), 1.0f);
  EXPECT_FALSE(ReadControlPath(in, "<Joystick>/trigger").has_value());
  EXPECT_FALSE(ReadControlPath(in, "garbage").has_value());
}

TEST(InputActions, UnknownNamesInADefinitionAreErrorsNamingThem) {
  Application app;
  // Wraps one binding and a scheme list in an otherwise valid definition, so the part under test
  // is the sole cause of the error. The scheme text goes inside the list brackets, which lets a
  // caller pass two schemes joined by a comma.
  auto definition = [](const std::string& binding, const std::string& scheme) {
    return R"j({"maps": [ {"name": "P", "actions": [ {"name": "A", "type": "Button"} ], "bindings": [ )j" + binding +
           R"j( ]} ], "controlSchemes": [ )j" + scheme + " ]}";
  };
  const std::string keyboard = R"j({"name": "Keyboard&Mouse", "bindingGroup": "Keyboard&Mouse",
      "devices": [ {"devicePath": "<Keyboard>"} ]})j";
  struct Case {
    std::string text;
    const char* message;
  };
  // Where a list is partly valid, the error must name the bad entry alone:
  // "Keyboard&Mouse;Gamepad" reports just "Gamepad", since the first group has a scheme.
  const Case cases[] = {
      {definition(R"j({"path": "<Keyboard>/upArow", "action": "A"})j", keyboard),
       "$.maps[0].bindings[0].path: unknown control path \"<Keyboard>/upArow\""},
      {definition(R"j({"path": "<Keyboard>/a", "interactions": "Hold", "action": "A"})j", keyboard),
       "$.maps[0].bindings[0].interactions: unknown interaction \"Hold\""},
      {definition(R"j({"path": "<Keyboard>/a", "interactions": "Press(behavior=3)", "action": "A"})j", keyboard),
       "bad value \"3\" in interaction \"Press(behavior=3)\""},
      {definition(R"j({"path": "<Keyboard>/a", "interactions": "Press(speed=1)", "action": "A"})j", keyboard),
       "unknown parameter \"speed\""},
      {definition(R"j({"path": "<Keyboard>/a", "groups": "Keyboard&Mouse;Gamepad", "action": "A"})j", keyboard),
       "$.maps[0].bindings[0].groups: unknown control scheme \"Gamepad\""},
      {definition(R"j({"path": "<Keyboard>/a", "action": "A"})j",
                  R"j({"name": "Pen", "devices": [ {"devicePath": "<Pen>"} ]})j"),
       "$.controlSchemes[0].devices[0].devicePath: unknown device \"<Pen>\" in control scheme \"Pen\""},
      {definition(R"j({"path": "2DVector", "isComposite": true, "action": "A"})j", keyboard),
       "composite bindings are not supported"},
      {definition(R"j({"path": "<Keyboard>/a", "action": "A"})j", keyboard + "," + keyboard),
       "duplicate control scheme \"Keyboard&Mouse\""},
  };
  for (const auto& c : cases) {
    try {
      InputActionAsset::FromJson(app, c.text);
      ADD_FAILURE() << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Go reads the larger of key and virtual value, so with the control at 1 the key moving 0, 1, 0
// leaves the result at 1 and raises nothing. NaN counts as 0, which equals the value already set,
// so that frame is silent too. That leaves four changes: hold, release, hold, destroy.
TEST(InputActions, VirtualControlsActuateTheirPathAlongsideTheDevice) {
  Fixture f;
  {
    VirtualControl up(f.app, "<Keyboard>/upArrow");
    up.value(1.0f);
    f.app.Frame(1.0f / 60);
    f.Key(KeyCode::UpArrow, true);  // the key adds nothing while the control is held
    f.Key(KeyCode::UpArrow, false);
    up.value(0.0f);
    f.app.Frame(1.0f / 60);
    up.value(std::nanf(""));
    f.app.Frame(1.0f / 60);
    up.value(1.0f);
    f.app.Frame(1.0f / 60);
  }  // destroying the control releases it
  // The release caused by destruction is noticed by the next poll, so this frame is needed for the
  // last event.
  f.app.Frame(1.0f / 60);
  EXPECT_EQ(f.events, (std::vector<std::string>{"Go performed True", "Go performed False", "Go performed True",
                                                "Go performed False"}));
  EXPECT_THROW(VirtualControl(f.app, "<Keyboard>/nope"), std::invalid_argument);
}

// The interaction sits on the action and the binding names none, so the binding inherits it. A
// virtual control supplies the in-between values: 0.6 would pass the default threshold of 0.5 but
// not 0.8, 0.9 starts the action, and the drop to 0 performs it because behavior 1 acts on
// release.
TEST(InputActions, APressPointAndAnActionInteractionApplyToBindings) {
  Application app;
  auto asset = InputActionAsset::FromJson(app, R"j({"maps": [ {"name": "P",
      "actions": [ {"name": "A", "type": "PassThrough", "interactions": "Press(pressPoint=0.8,behavior=1)"} ],
      "bindings": [ {"path": "<Keyboard>/a", "action": "A"} ]} ]})j");
  std::vector<std::string> events;
  InputAction* a = asset->FindAction("A", true);
  auto s1 = a->started.Subscribe([&](const InputActionCallbackContext&) { events.push_back("started"); });
  auto s2 = a->performed.Subscribe([&](const InputActionCallbackContext&) { events.push_back("performed"); });
  asset->Enable();
  VirtualControl control(app, "<Keyboard>/a");
  for (float v : {0.6f, 0.9f, 0.0f}) {
    control.value(v);
    app.Frame(1.0f / 60);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"started", "performed"}));  // 0.6 is no press; release performs
}

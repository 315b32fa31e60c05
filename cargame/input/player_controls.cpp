/*
 * Builds the driving actions from an embedded JSON text and routes their notifications to
 * listeners. The constructor parses the text and looks up the map and its four actions once; the
 * pointers it keeps belong to the asset and are valid until Dispose. Listeners are tracked twice:
 * in a list of who is registered, and in a map from listener to the subscriptions that deliver its
 * calls. The PlayerActions view holds just a pointer to its PlayerControls, so copies of it share
 * this state and must not outlive that object.
 */
#include "cargame/input/player_controls.h"

#include <algorithm>
#include <stdexcept>

namespace Fennel::Controllers {

// Names tie this text to the code: the constructor finds the map and actions by name, the scheme
// accessors search for "Gamepad" and the like, and a binding refers to its action by name.
// Renaming an action or scheme here alone makes its lookup throw. Order matters too, since
// actions() and binding indexes follow it: the gamepad's buttonWest is index 5.
const char* const PlayerControls::kDefinition = R"json({
    "name": "PlayerControls",
    "maps": [
        {
            "name": "Player",
            "id": "5b1f3c52-7d0e-4a8f-9c61-2e4d8a7b3f10",
            "actions": [
                {"name": "Accelerate", "type": "PassThrough", "id": "a3c9e0d4-1b6f-4e2a-8d57-6f0b2c9e4a11",
                 "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
                {"name": "Reverse", "type": "PassThrough", "id": "c7e2b8f1-4a3d-4c9e-b160-8d5a2f7e1c22",
                 "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
                {"name": "TurnLeft", "type": "PassThrough", "id": "e1d4a6b9-8c2f-4b7e-9a03-5c6e1d8f2b33",
                 "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
                {"name": "TurnRight", "type": "PassThrough", "id": "f9b3c5e7-2d1a-4f6c-8e94-7a2b4c6d9e44",
                 "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false}
            ],
            "bindings": [
                {"name": "", "id": "0d6a8c2e-5f3b-4a1d-9e72-3b8c5d1f6a55", "path": "<Keyboard>/upArrow",
                 "interactions": "", "processors": "", "groups": "Keyboard&Mouse", "action": "Accelerate",
                 "isComposite": false, "isPartOfComposite": false},
                {"name": "", "id": "2f8c1e4a-7b5d-4c3f-a6e1-9d2b7f4c8a66", "path": "<Gamepad>/buttonEast",
                 "interactions": "Press(behavior=2)", "processors": "", "groups": "", "action": "Accelerate",
                 "isComposite": false, "isPartOfComposite": false},
                {"name": "", "id": "4b1e3a6c-9d7f-4e5b-b2c8-1f4d9a6e3c77", "path": "<Keyboard>/leftArrow",
                 "interactions": "", "processors": "", "groups": "Keyboard&Mouse", "action": "TurnLeft",
                 "isComposite": false, "isPartOfComposite": false},
                {"name": "", "id": "6d3a5c8e-1f9b-4a7d-8c4e-3b6f1c8a5e88", "path": "<Keyboard>/rightArrow",
                 "interactions": "", "processors": "", "groups": "Keyboard&Mouse", "action": "TurnRight",
                 "isComposite": false, "isPartOfComposite": false},
                {"name": "", "id": "8f5c7e1a-3b2d-4c9f-9e6a-5d8b3e1c7a99", "path": "<Keyboard>/downArrow",
                 "interactions": "", "processors": "", "groups": "Keyboard&Mouse", "action": "Reverse",
                 "isComposite": false, "isPartOfComposite": false},
                {"name": "", "id": "a1e7b3c5-5d4f-4e2a-b8c6-7f1d5a3e9cab", "path": "<Gamepad>/buttonWest",
                 "interactions": "", "processors": "", "groups": "", "action": "Reverse",
                 "isComposite": false, "isPartOfComposite": false}
            ]
        }
    ],
    "controlSchemes": [
        {"name": "Keyboard&Mouse", "bindingGroup": "Keyboard&Mouse",
         "devices": [{"devicePath": "<Keyboard>", "isOptional": false, "isOR": false},
                     {"devicePath": "<Mouse>", "isOptional": false, "isOR": false}]},
        {"name": "Gamepad", "bindingGroup": "Gamepad",
         "devices": [{"devicePath": "<Gamepad>", "isOptional": false, "isOR": false}]},
        {"name": "Touch", "bindingGroup": "Touch",
         "devices": [{"devicePath": "<Touchscreen>", "isOptional": false, "isOR": false}]},
        {"name": "Joystick", "bindingGroup": "Joystick",
         "devices": [{"devicePath": "<Joystick>", "isOptional": false, "isOR": false}]},
        {"name": "XR", "bindingGroup": "XR",
         "devices": [{"devicePath": "<XRController>", "isOptional": false, "isOR": false}]}
    ]
})json";

PlayerControls::PlayerControls(engine::Application& app) : asset(engine::InputActionAsset::FromJson(app, kDefinition)) {
  // Passing true makes a missing name throw here, so a constructed object has no null action
  // before Dispose.
  m_Player = asset->FindActionMap("Player", true);
  m_Player_Accelerate = m_Player->FindAction("Accelerate", true);
  m_Player_Reverse = m_Player->FindAction("Reverse", true);
  m_Player_TurnLeft = m_Player->FindAction("TurnLeft", true);
  m_Player_TurnRight = m_Player->FindAction("TurnRight", true);
}

// Subscriptions are released while the actions they hang on still exist; then the asset goes, and
// the pointers into it are cleared. A second call finds everything empty, as happens when the
// destructor follows an explicit Dispose.
void PlayerControls::Dispose() {
  _subscriptions.clear();
  m_PlayerActionsCallbackInterfaces.clear();
  asset.reset();
  m_Player = nullptr;
  m_Player_Accelerate = m_Player_Reverse = m_Player_TurnLeft = m_Player_TurnRight = nullptr;
}

std::vector<engine::InputAction*> PlayerControls::actions() const {
  std::vector<engine::InputAction*> out;
  for (const auto& map : asset->actionMaps())
    for (const auto& action : map->actions()) out.push_back(action.get());
  return out;
}

// index is the caller's member and caches the search: -1 means not looked up yet, so a failed
// lookup that leaves -1 is tried again next time. The returned reference points into the asset and
// ends with it.
const engine::InputControlScheme& PlayerControls::Scheme(int& index, const char* name) {
  if (index == -1) index = asset->FindControlSchemeIndex(name);
  if (index < 0) throw std::logic_error(std::string("PlayerControls: no control scheme \"") + name + "\"");
  return asset->controlSchemes()[static_cast<size_t>(index)];
}

// Makes 4 actions × 3 notifications = 12 subscriptions, stored under the listener. The listener is
// held by raw pointer, so it must be removed before it is destroyed.
void PlayerControls::PlayerActions::AddCallbacks(IPlayerActions* instance) const {
  auto& list = m_Wrapper->m_PlayerActionsCallbackInterfaces;
  // Subscribing the same listener twice would deliver each notification to it twice.
  if (instance == nullptr || std::find(list.begin(), list.end(), instance) != list.end()) return;
  list.push_back(instance);
  using Handler = void (IPlayerActions::*)(const engine::InputActionCallbackContext&);
  const std::pair<engine::InputAction*, Handler> handlers[] = {
      {Accelerate(), &IPlayerActions::OnAccelerate},
      {Reverse(), &IPlayerActions::OnReverse},
      {TurnLeft(), &IPlayerActions::OnTurnLeft},
      {TurnRight(), &IPlayerActions::OnTurnRight},
  };
  auto& subs = m_Wrapper->_subscriptions[instance];
  for (const auto& [action, handler] : handlers) {
    // The init-capture copies handler, since C++17 does not let a lambda capture a structured
    // binding by name; the member pointer dispatches virtually to the listener's override.
    auto call = [instance, handler = handler](const engine::InputActionCallbackContext& c) { (instance->*handler)(c); };
    subs.push_back(action->started.Subscribe(call));
    subs.push_back(action->performed.Subscribe(call));
    subs.push_back(action->canceled.Subscribe(call));
  }
}

// Destroying the subscriptions ends the calls, but the listener stays in the list, so AddCallbacks
// ignores it until RemoveCallbacks or SetCallbacks takes it off.
void PlayerControls::PlayerActions::UnregisterCallbacks(IPlayerActions* instance) const {
  m_Wrapper->_subscriptions.erase(instance);
}

void PlayerControls::PlayerActions::RemoveCallbacks(IPlayerActions* instance) const {
  auto& list = m_Wrapper->m_PlayerActionsCallbackInterfaces;
  auto it = std::find(list.begin(), list.end(), instance);
  if (it == list.end()) return;
  list.erase(it);
  UnregisterCallbacks(instance);
}

// The list is emptied before AddCallbacks so that setting a current listener again is not taken
// for a duplicate; with null, nobody is left listening.
void PlayerControls::PlayerActions::SetCallbacks(IPlayerActions* instance) const {
  for (IPlayerActions* listener : m_Wrapper->m_PlayerActionsCallbackInterfaces) UnregisterCallbacks(listener);
  m_Wrapper->m_PlayerActionsCallbackInterfaces.clear();
  AddCallbacks(instance);
}

}  // namespace Fennel::Controllers

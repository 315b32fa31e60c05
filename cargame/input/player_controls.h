// PlayerControls: the car game's input actions, built from the definition text embedded below
// ("PlayerControls": the map "Player" with the pass-through button actions Accelerate, Reverse,
// TurnLeft and TurnRight, and the schemes Keyboard&Mouse, Gamepad, Touch, Joystick and XR). It
// owns the action set and forwards to it; Player() is the view on the map "Player", through which
// a listener (IPlayerActions) gets the started, performed and cancelled notifications of the
// four actions.
//
//   Fennel::Controllers::PlayerControls controls(app);
//   controls.Enable();
//   controls.Player().SetCallbacks(&listener);    // listener.OnAccelerate(context) ...
//
// Must not outlive its Application; Dispose (or destruction) destroys the set.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input_actions.h"

namespace Fennel::Controllers {

class PlayerControls {
 public:
  // The embedded definition text.
  static const char* const kDefinition;

  class IPlayerActions {
   public:
    virtual ~IPlayerActions() = default;
    virtual void OnAccelerate(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnReverse(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnTurnLeft(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnTurnRight(const engine::InputActionCallbackContext& context) = 0;
  };

  struct PlayerActions {
    PlayerControls* m_Wrapper = nullptr;

    engine::InputAction* Accelerate() const { return m_Wrapper->m_Player_Accelerate; }
    engine::InputAction* Reverse() const { return m_Wrapper->m_Player_Reverse; }
    engine::InputAction* TurnLeft() const { return m_Wrapper->m_Player_TurnLeft; }
    engine::InputAction* TurnRight() const { return m_Wrapper->m_Player_TurnRight; }
    engine::InputActionMap* Get() const { return m_Wrapper->m_Player; }
    void Enable() const { Get()->Enable(); }
    void Disable() const { Get()->Disable(); }
    bool enabled() const { return Get()->enabled(); }
    operator engine::InputActionMap*() const { return Get(); }
    // Subscribes the listener's four handlers to the three notifications of each action, once.
    void AddCallbacks(IPlayerActions* instance) const;
    void RemoveCallbacks(IPlayerActions* instance) const;
    void UnregisterCallbacks(IPlayerActions* instance) const;
    // Replaces every listener by `instance` (null: none).
    void SetCallbacks(IPlayerActions* instance) const;
  };

  // Throws std::invalid_argument when the definition cannot be read or lacks an action.
  explicit PlayerControls(engine::Application& app);
  ~PlayerControls() { Dispose(); }
  PlayerControls(const PlayerControls&) = delete;
  PlayerControls& operator=(const PlayerControls&) = delete;

  void Dispose();
  void Enable() { asset->Enable(); }
  void Disable() { asset->Disable(); }

  std::optional<engine::InputBinding>& bindingMask() { return asset->bindingMask; }
  std::optional<std::vector<std::string>>& devices() { return asset->devices; }
  const std::vector<engine::InputControlScheme>& controlSchemes() const { return asset->controlSchemes(); }
  std::vector<engine::InputBinding> bindings() const { return asset->bindings(); }
  bool Contains(const engine::InputAction* action) const { return asset->Contains(action); }
  // The actions of every map, in order.
  std::vector<engine::InputAction*> actions() const;
  engine::InputAction* FindAction(const std::string& actionNameOrId, bool throwIfNotFound = false) const {
    return asset->FindAction(actionNameOrId, throwIfNotFound);
  }
  int FindBinding(const engine::InputBinding& bindingMask, engine::InputAction*& action) const {
    return asset->FindBinding(bindingMask, action);
  }

  PlayerActions Player() { return PlayerActions{this}; }

  const engine::InputControlScheme& KeyboardMouseScheme() { return Scheme(m_KeyboardMouseSchemeIndex, "Keyboard&Mouse"); }
  const engine::InputControlScheme& GamepadScheme() { return Scheme(m_GamepadSchemeIndex, "Gamepad"); }
  const engine::InputControlScheme& TouchScheme() { return Scheme(m_TouchSchemeIndex, "Touch"); }
  const engine::InputControlScheme& JoystickScheme() { return Scheme(m_JoystickSchemeIndex, "Joystick"); }
  const engine::InputControlScheme& XRScheme() { return Scheme(m_XRSchemeIndex, "XR"); }

  std::unique_ptr<engine::InputActionAsset> asset;

 private:
  const engine::InputControlScheme& Scheme(int& index, const char* name);

  engine::InputActionMap* m_Player = nullptr;
  std::vector<IPlayerActions*> m_PlayerActionsCallbackInterfaces;
  std::map<IPlayerActions*, std::vector<engine::Subscription>> _subscriptions;
  engine::InputAction* m_Player_Accelerate = nullptr;
  engine::InputAction* m_Player_Reverse = nullptr;
  engine::InputAction* m_Player_TurnLeft = nullptr;
  engine::InputAction* m_Player_TurnRight = nullptr;
  int m_KeyboardMouseSchemeIndex = -1;
  int m_GamepadSchemeIndex = -1;
  int m_TouchSchemeIndex = -1;
  int m_JoystickSchemeIndex = -1;
  int m_XRSchemeIndex = -1;
};

}  // namespace Fennel::Controllers

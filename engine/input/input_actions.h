// Input actions: named actions bound to control paths, grouped in action maps and built from a
// definition text (JSON), with control schemes and started / performed / cancelled notifications.
//
//   auto asset = InputActionAsset::FromJson(app, text);   // throws std::invalid_argument
//   InputAction* jump = asset->FindAction("Player/Jump", true);
//   auto sub = jump->performed.Subscribe([](const InputActionCallbackContext& c) { ... c.ReadValueAsButton(); });
//   asset->Enable();
//
// Control paths are those of control_path.h. Interactions (of a binding, or of an action for all
// its bindings): "" (the action type's default) and "Press" or "Press(behavior=N)" with N = 0
// press only, 1 release only, 2 press and release (an optional "pressPoint=P" in [0, 1] sets the
// press threshold, 0.5 by default). Every binding group must be the binding group of one of the
// definition's control schemes, and every scheme device a known device layout. A definition with
// an unknown control path, interaction, binding group or device is refused with an error naming
// it and where it stands; composite bindings are refused too. A binding with an empty path is
// kept and never actuates (an unassigned binding).
//
// Virtual controls (VirtualControl) let on-screen controls emit control paths: actions read the
// largest of the device's value and the values virtual controls hold for the same control.
//
// Notifications are raised by the Application's InputActionSystem once per frame, right after
// input sampling, on the main thread. An asset must not outlive its Application.
//
// Definition text:
//   { "name": "...", "maps": [ { "name": "Player", "id": "...",
//       "actions": [ { "name": "Jump", "type": "Button" | "Value" | "PassThrough", "id": "...",
//                      "expectedControlType": "Button", "processors": "", "interactions": "",
//                      "initialStateCheck": false } ],
//       "bindings": [ { "name": "", "id": "...", "path": "<Keyboard>/space", "interactions": "",
//                       "processors": "", "groups": "Keyboard&Mouse", "action": "Jump",
//                       "isComposite": false, "isPartOfComposite": false } ] } ],
//     "controlSchemes": [ { "name": "Gamepad", "bindingGroup": "Gamepad",
//       "devices": [ { "devicePath": "<Gamepad>", "isOptional": false, "isOR": false } ] } ] }
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/input/control_path.h"
#include "engine/scene/application.h"

namespace engine {

class InputAction;
class InputActionMap;
class InputActionAsset;
class InputActionSystem;

enum class InputActionType { Value, Button, PassThrough };
enum class InputActionPhase { Disabled, Waiting, Started, Performed, Canceled };

struct InputBinding {
  std::string name;
  std::string id;
  std::string path;
  std::string interactions;
  std::string processors;
  std::string groups;  // binding groups separated by ";"
  std::string action;
  bool isComposite = false;
  bool isPartOfComposite = false;
};

struct InputControlScheme {
  struct DeviceRequirement {
    std::string devicePath;
    bool isOptional = false;
    bool isOR = false;
  };
  std::string name;
  std::string bindingGroup;
  std::vector<DeviceRequirement> devices;
};

struct InputActionCallbackContext {
  InputAction* action = nullptr;
  InputActionPhase phase = InputActionPhase::Waiting;
  float value = 0.0f;
  double time = 0.0;
  // True while the control is pressed (value at least 0.5); false once released or cancelled.
  bool ReadValueAsButton() const { return phase != InputActionPhase::Canceled && value >= 0.5f; }
  float ReadValue() const { return phase == InputActionPhase::Canceled ? 0.0f : value; }
  bool started() const { return phase == InputActionPhase::Started; }
  bool performed() const { return phase == InputActionPhase::Performed; }
  bool canceled() const { return phase == InputActionPhase::Canceled; }
};

class InputAction {
 public:
  using Notification = Event<const InputActionCallbackContext&>;

  const std::string& name() const { return _name; }
  const std::string& id() const { return _id; }
  InputActionType type() const { return _type; }
  const std::string& expectedControlType() const { return _expectedControlType; }
  InputActionMap& actionMap() const { return *_map; }
  bool enabled() const { return _enabled; }
  InputActionPhase phase() const { return _phase; }
  // The current actuation (0 or 1 for buttons), 0 while disabled.
  float ReadValue() const { return _enabled ? _value : 0.0f; }
  bool IsPressed() const { return ReadValue() >= 0.5f; }
  void Enable();
  void Disable();
  // Indexes into the map's bindings.
  const std::vector<size_t>& bindingIndices() const { return _bindings; }
  // The action's own interactions, applied to bindings that name none.
  const std::string& interactions() const { return _interactions; }

  Notification started;
  Notification performed;
  Notification canceled;

 private:
  friend class InputActionMap;
  friend class InputActionAsset;
  friend class InputActionSystem;
  friend struct InputActionParser;
  void Update(InputActionSystem& system, double time);
  void Raise(InputActionPhase phase, float value, double time);

  struct Press {
    int behavior = -1;  // -1: no press interaction; else 0, 1 or 2
    float pressPoint = 0.5f;
  };
  std::string _name, _id, _expectedControlType, _interactions;
  InputActionType _type = InputActionType::Button;
  InputActionMap* _map = nullptr;
  std::vector<size_t> _bindings;
  std::vector<std::optional<ControlPath>> _bindingControls;  // resolved paths; nullopt: unassigned
  std::vector<Press> _bindingPress;
  std::vector<float> _bindingValues;  // last value per binding
  bool _enabled = false;
  InputActionPhase _phase = InputActionPhase::Disabled;
  float _value = 0.0f;
};

class InputActionMap {
 public:
  const std::string& name() const { return _name; }
  const std::string& id() const { return _id; }
  InputActionAsset& asset() const { return *_asset; }
  const std::vector<std::unique_ptr<InputAction>>& actions() const { return _actions; }
  const std::vector<InputBinding>& bindings() const { return _bindings; }
  // By name (case-insensitive) or id; nullptr, or std::invalid_argument when `throwIfNotFound`.
  InputAction* FindAction(const std::string& nameOrId, bool throwIfNotFound = false) const;
  void Enable();
  void Disable();
  bool enabled() const;

 private:
  friend class InputActionAsset;
  friend struct InputActionParser;
  std::string _name, _id;
  InputActionAsset* _asset = nullptr;
  std::vector<std::unique_ptr<InputAction>> _actions;
  std::vector<InputBinding> _bindings;
};

class InputActionAsset {
 public:
  // Throws std::invalid_argument naming the JSON path and the reason on a malformed definition.
  static std::unique_ptr<InputActionAsset> FromJson(Application& app, const std::string& text);
  ~InputActionAsset();
  InputActionAsset(const InputActionAsset&) = delete;
  InputActionAsset& operator=(const InputActionAsset&) = delete;

  const std::string& name() const { return _name; }
  Application& app() const { return *_app; }
  const std::vector<std::unique_ptr<InputActionMap>>& actionMaps() const { return _maps; }
  const std::vector<InputControlScheme>& controlSchemes() const { return _schemes; }
  InputActionMap* FindActionMap(const std::string& nameOrId, bool throwIfNotFound = false) const;
  // "Map/Action", an action name or an action id.
  InputAction* FindAction(const std::string& nameOrPath, bool throwIfNotFound = false) const;
  // Index of the scheme with that name (case-insensitive), or -1.
  int FindControlSchemeIndex(const std::string& name) const;
  // Index of the first binding matching `mask` (by group, path or id) in its map, with its
  // action in `action`; -1 when none.
  int FindBinding(const InputBinding& mask, InputAction*& action) const;
  bool Contains(const InputAction* action) const;
  void Enable();
  void Disable();
  bool enabled() const;
  std::vector<InputBinding> bindings() const;

  // Only bindings in this group take part when set.
  std::optional<InputBinding> bindingMask;
  // Only bindings of these device layouts ("Keyboard", "Gamepad", ...) take part when set.
  std::optional<std::vector<std::string>> devices;

 private:
  friend struct InputActionParser;
  InputActionAsset() = default;
  std::string _name;
  Application* _app = nullptr;
  std::vector<std::unique_ptr<InputActionMap>> _maps;
  std::vector<InputControlScheme> _schemes;
};

// Polls the enabled actions of one Application each frame and raises their notifications.
class InputActionSystem : public ApplicationService {
 public:
  explicit InputActionSystem(Application& app) : _app(app) {}
  int order() const override { return -100; }  // first after input sampling
  void OnPumpEvents() override;
  void Register(InputAction* action);
  void Unregister(InputAction* action);
  // This frame's actuation of a control: the device's, or more where a virtual control holds it.
  float Read(const ControlPath& control) const;

 private:
  friend class VirtualControl;
  struct Held {
    ControlPath control;
    float value = 0.0f;
  };
  Application& _app;
  std::vector<InputAction*> _enabled;
  std::vector<std::weak_ptr<Held>> _held;
};

// A control actuated by the program instead of a device: an on-screen button emitting
// "<Keyboard>/upArrow" holds a VirtualControl for that path and sets its value while pressed.
// The value counts from the next poll of the actions (the start of the next frame when set
// during Update). Destroying or resetting the handle releases the control. Move-only; must not
// outlive its Application.
class VirtualControl {
 public:
  VirtualControl() = default;
  // Throws std::invalid_argument for an unknown control path (see control_path.h).
  VirtualControl(Application& app, const std::string& path);
  VirtualControl(VirtualControl&&) noexcept = default;
  VirtualControl& operator=(VirtualControl&&) noexcept = default;
  VirtualControl(const VirtualControl&) = delete;
  VirtualControl& operator=(const VirtualControl&) = delete;

  // 0 (released) to 1 (pressed); other values are clamped, NaN counts as 0.
  void value(float v);
  float value() const { return _held ? _held->value : 0.0f; }
  bool valid() const { return _held != nullptr; }
  void Reset() { _held.reset(); }

 private:
  std::shared_ptr<InputActionSystem::Held> _held;
};

// Actuation (0 to 1) of one control path on `input`; nullopt for a path no device knows.
std::optional<float> ReadControlPath(const Input& input, const std::string& path);

}  // namespace engine

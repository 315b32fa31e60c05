/*
 * Runs the enabled input actions once per pump: each compares its controls with the values of its
 * previous update and raises started, performed or canceled. Enable and Disable on an asset or map
 * pass down to its actions, which add themselves to the InputActionSystem's list or leave it. The
 * system holds plain pointers, so the asset's destructor disables its actions first. Values come
 * from Input, raised by any VirtualControl that stands for the same control.
 */
#include "engine/input/input_actions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace engine {

namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char can have for non-ASCII bytes,
  // hence the cast to unsigned char.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// The layout name between the brackets: "<Gamepad>/dpad/left" has ">" at 8, so 7 characters from
// position 1 give "Gamepad". Text without a bracketed start gives an empty string.
std::string DeviceOf(const std::string& path) {
  if (path.size() < 3 || path[0] != '<') return {};
  auto close = path.find('>');
  return close == std::string::npos ? std::string() : path.substr(1, close - 1);
}

bool InGroups(const std::string& groups, const std::string& group) {
  size_t start = 0;
  while (start <= groups.size()) {
    size_t end = groups.find(';', start);
    if (end == std::string::npos) end = groups.size();
    // Whole entries are compared, so "Key" is not found in "Keyboard;Gamepad".
    if (groups.compare(start, end - start, group) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Reads the Input alone, so values held by a VirtualControl don't show here. Nullopt tells an
// unknown path from a control at rest, which gives 0.
std::optional<float> ReadControlPath(const Input& input, const std::string& path) {
  auto control = TryParseControlPath(path);
  if (!control) return std::nullopt;
  return ReadControl(input, *control);
}

// ---------------------------------------------------------------- InputAction

void InputAction::Enable() {
  if (_enabled) return;
  _enabled = true;
  _phase = InputActionPhase::Waiting;
  _value = 0.0f;
  // Starting from 0 makes a control that is already held count as a fresh press in the next
  // Update.
  _bindingValues.assign(_bindings.size(), 0.0f);
  _map->asset().app().Service<InputActionSystem>().Register(this);
}

void InputAction::Disable() {
  if (!_enabled) return;
  Application& app = _map->asset().app();
  // Taken before the state is reset. The test of _value covers a control pressed too lightly to
  // have raised Started, whose phase is still Waiting.
  bool actuated = _phase == InputActionPhase::Started || _phase == InputActionPhase::Performed || _value > 0.0f;
  // The action is off and out of the list before handlers run, so a handler that calls Disable
  // again returns at once.
  _enabled = false;
  app.Service<InputActionSystem>().Unregister(this);
  if (actuated) Raise(InputActionPhase::Canceled, 0.0f, app.time().time());
  _phase = InputActionPhase::Disabled;
  _value = 0.0f;
}

void InputAction::Raise(InputActionPhase phase, float value, double time) {
  // Set before the handlers run, so they see the new phase on the action as well as in the
  // context.
  _phase = phase;
  InputActionCallbackContext ctx{this, phase, value, time};
  Notification& n = phase == InputActionPhase::Started ? started
                    : phase == InputActionPhase::Performed ? performed
                                                           : canceled;
  n.Invoke(ctx);
}

// Works in two passes. The loop handles each binding and raises what belongs to a single control:
// press interactions and pass-through changes. After it, the largest binding value becomes the
// action's value and drives the Button and Value notifications.
void InputAction::Update(InputActionSystem& system, double t) {
  const InputActionAsset& asset = _map->asset();
  float aggregate = 0.0f;
  // A handler may disable this action, so _enabled is tested on each turn and again after the
  // loop, which keeps the state that Disable has just reset.
  for (size_t i = 0; i < _bindings.size() && _enabled; ++i) {
    const InputBinding& b = _map->bindings()[_bindings[i]];
    bool active = _bindingControls[i].has_value();
    if (asset.bindingMask && !asset.bindingMask->groups.empty()) active = active && InGroups(b.groups, asset.bindingMask->groups);
    // The list holds layout names without brackets. A list that is set but empty turns every
    // binding off, while an unset one restricts nothing.
    if (asset.devices) {
      std::string d = DeviceOf(b.path);
      active = active && std::find(asset.devices->begin(), asset.devices->end(), d) != asset.devices->end();
    }
    // A binding that is masked out reads as 0, so a control held while the mask changes is handled
    // as a release.
    float v = active ? system.Read(*_bindingControls[i]) : 0.0f;
    float last = _bindingValues[i];
    _bindingValues[i] = v;
    aggregate = std::max(aggregate, v);
    const Press& interaction = _bindingPress[i];
    if (v == last) continue;
    if (interaction.behavior < 0) {
      // A pass-through action reports every change of each of its controls.
      if (_type == InputActionType::PassThrough) Raise(InputActionPhase::Performed, v, t);
      continue;
    }
    // Behavior 0 performs on press and cancels on release, 1 starts on press and performs on
    // release, and 2 performs on both.
    const int behavior = interaction.behavior;
    // Only crossing the press point counts. With a point of 0.5, going from 0.3 to 0.7 is a press,
    // falling to 0.5 is nothing, and falling on to 0.4 is a release.
    bool press = v >= interaction.pressPoint && last < interaction.pressPoint;
    bool release = v < interaction.pressPoint && last >= interaction.pressPoint;
    // Press interactions drive the notifications of their binding.
    if (press && behavior != 1) {
      Raise(InputActionPhase::Started, v, t);
      Raise(InputActionPhase::Performed, v, t);
    } else if (press) {
      Raise(InputActionPhase::Started, v, t);
    } else if (release && behavior == 0) {
      Raise(InputActionPhase::Canceled, v, t);
    } else if (release) {
      Raise(InputActionPhase::Performed, v, t);
      _phase = InputActionPhase::Waiting;
    }
  }
  if (!_enabled) return;
  float last = _value;
  _value = aggregate;
  // One binding with a press interaction is enough to silence the action-wide notifications below,
  // so its press is not reported twice.
  bool anyInteraction =
      std::any_of(_bindingPress.begin(), _bindingPress.end(), [](const Press& p) { return p.behavior >= 0; });
  // With two keys bound, pressing the second while the first is held leaves the maximum at 1, so
  // nothing more is raised.
  if (aggregate == last) return;
  switch (_type) {
    case InputActionType::PassThrough:
      break;  // reported per control above
    case InputActionType::Button:
      if (anyInteraction) break;
      // Button actions without interactions use a fixed threshold, and 0.5 itself counts as
      // pressed.
      if (aggregate >= 0.5f && last < 0.5f) {
        Raise(InputActionPhase::Started, aggregate, t);
        Raise(InputActionPhase::Performed, aggregate, t);
      } else if (aggregate < 0.5f && last >= 0.5f) {
        Raise(InputActionPhase::Canceled, aggregate, t);
        _phase = InputActionPhase::Waiting;
      }
      break;
    case InputActionType::Value:
      if (anyInteraction) break;
      // Going 0, 0.4, 0.9, 0 raises Started and Performed, then Performed, then Canceled.
      if (last == 0.0f) Raise(InputActionPhase::Started, aggregate, t);
      if (aggregate != 0.0f) {
        Raise(InputActionPhase::Performed, aggregate, t);
      } else {
        Raise(InputActionPhase::Canceled, aggregate, t);
        _phase = InputActionPhase::Waiting;
      }
      break;
  }
}

// ---------------------------------------------------------------- maps and assets

InputAction* InputActionMap::FindAction(const std::string& nameOrId, bool throwIfNotFound) const {
  // Names ignore case but ids must match exactly. The first match in definition order wins.
  for (const auto& a : _actions)
    if (SameName(a->name(), nameOrId) || a->id() == nameOrId) return a.get();
  if (throwIfNotFound) throw std::invalid_argument("Cannot find action '" + nameOrId + "' in map '" + _name + "'");
  return nullptr;
}

void InputActionMap::Enable() {
  for (auto& a : _actions) a->Enable();
}
void InputActionMap::Disable() {
  for (auto& a : _actions) a->Disable();
}
bool InputActionMap::enabled() const {
  // all_of is true for an empty list, so the extra test keeps a map without actions from counting
  // as enabled.
  return !_actions.empty() && std::all_of(_actions.begin(), _actions.end(), [](const auto& a) { return a->enabled(); });
}

InputActionAsset::~InputActionAsset() { Disable(); }

InputActionMap* InputActionAsset::FindActionMap(const std::string& nameOrId, bool throwIfNotFound) const {
  for (const auto& m : _maps)
    if (SameName(m->name(), nameOrId) || m->id() == nameOrId) return m.get();
  if (throwIfNotFound) throw std::invalid_argument("Cannot find action map '" + nameOrId + "' in '" + _name + "'");
  return nullptr;
}

InputAction* InputActionAsset::FindAction(const std::string& nameOrPath, bool throwIfNotFound) const {
  // "Map/Action" is split at the first slash and searches that map alone. A bare name takes the
  // first match across the maps in order.
  auto slash = nameOrPath.find('/');
  if (slash != std::string::npos) {
    if (InputActionMap* m = FindActionMap(nameOrPath.substr(0, slash)))
      if (InputAction* a = m->FindAction(nameOrPath.substr(slash + 1))) return a;
  } else {
    for (const auto& m : _maps)
      if (InputAction* a = m->FindAction(nameOrPath)) return a;
  }
  if (throwIfNotFound) throw std::invalid_argument("Cannot find action '" + nameOrPath + "' in '" + _name + "'");
  return nullptr;
}

int InputActionAsset::FindControlSchemeIndex(const std::string& name) const {
  for (size_t i = 0; i < _schemes.size(); ++i)
    if (SameName(_schemes[i].name, name)) return static_cast<int>(i);
  return -1;
}

// Empty fields of the mask match anything. The result is an index within the map of the returned
// action, not within the joined list of bindings().
int InputActionAsset::FindBinding(const InputBinding& mask, InputAction*& action) const {
  action = nullptr;
  for (const auto& m : _maps)
    for (size_t i = 0; i < m->bindings().size(); ++i) {
      const InputBinding& b = m->bindings()[i];
      bool match = (mask.groups.empty() || InGroups(b.groups, mask.groups)) && (mask.path.empty() || b.path == mask.path) &&
                   (mask.id.empty() || b.id == mask.id);
      if (!match) continue;
      action = m->FindAction(b.action);
      return static_cast<int>(i);
    }
  return -1;
}

bool InputActionAsset::Contains(const InputAction* action) const {
  return action != nullptr && &action->actionMap().asset() == this;
}

void InputActionAsset::Enable() {
  for (auto& m : _maps) m->Enable();
}
void InputActionAsset::Disable() {
  for (auto& m : _maps) m->Disable();
}
bool InputActionAsset::enabled() const {
  return !_maps.empty() && std::all_of(_maps.begin(), _maps.end(), [](const auto& m) { return m->enabled(); });
}

std::vector<InputBinding> InputActionAsset::bindings() const {
  std::vector<InputBinding> out;
  // With 3 bindings in the first map, index 1 of the second map is at position 4 here.
  for (const auto& m : _maps) out.insert(out.end(), m->bindings().begin(), m->bindings().end());
  return out;
}

// ---------------------------------------------------------------- system

void InputActionSystem::Register(InputAction* action) {
  if (std::find(_enabled.begin(), _enabled.end(), action) == _enabled.end()) _enabled.push_back(action);
}

void InputActionSystem::Unregister(InputAction* action) { std::erase(_enabled, action); }

void InputActionSystem::OnPumpEvents() {
  auto actions = _enabled;  // a handler may enable or disable actions
  for (InputAction* a : actions) {
    // An action disabled by an earlier handler may already be destroyed, so its pointer is only
    // compared until it is found in the live list. Actions enabled during the loop wait for the
    // next pump.
    if (std::find(_enabled.begin(), _enabled.end(), a) == _enabled.end()) continue;
    _app.Guard("input action", [&] { a->Update(*this, _app.time().time()); });
  }
}

float InputActionSystem::Read(const ControlPath& control) const {
  float value = ReadControl(_app.input(), control);
  for (const auto& weak : _held)
    if (auto held = weak.lock(); held && held->control.kind == control.kind && held->control.key == control.key &&
                                 held->control.button == control.button)
      value = std::max(value, held->value);
  return value;
}

// The control owns the shared value and the system keeps a weak pointer, so destroying the control
// ends its effect without unregistering. An unknown path throws before anything is added to the
// list.
VirtualControl::VirtualControl(Application& app, const std::string& path)
    : _held(std::make_shared<InputActionSystem::Held>(InputActionSystem::Held{ParseControlPath(path), 0.0f})) {
  auto& list = app.Service<InputActionSystem>()._held;
  // Expired entries are dropped here, which keeps the list from growing as controls come and go.
  std::erase_if(list, [](const auto& w) { return w.expired(); });
  list.push_back(_held);
}

void VirtualControl::value(float v) {
  if (!_held) return;
  // NaN fails every comparison and would pass through clamp, so it is turned into 0 first.
  // Otherwise 1.7 becomes 1 and -0.2 becomes 0.
  _held->value = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

}  // namespace engine
